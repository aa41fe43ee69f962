/*
 * Taking the set before and after some code and comparing the two shows whether that code left a
 * descriptor open or closed one it should not have.
 */
#pragma once
// The descriptors the process has open, read from /proc/self/fd.
#include <dirent.h>

#include <cstdlib>
#include <set>

namespace ZipTest
{

inline std::set<int> openDescriptors()
{
    std::set<int> descriptors;
    DIR *listing = opendir("/proc/self/fd");
    if (listing == nullptr) return descriptors;
    // The listing needs a descriptor itself, which would otherwise appear in every result.
    const int own = dirfd(listing);
    while (dirent *entry = readdir(listing))
    {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own) descriptors.insert(fd);
    }
    closedir(listing);
    return descriptors;
}

} // namespace ZipTest

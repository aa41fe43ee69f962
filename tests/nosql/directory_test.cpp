// The directory engine's durability: every name it makes is synced into its parent before a store is confirmed.
// The test binary's own fsync records which directories were synced and passes each call on.
#include "nosql/directorystore.h"

#include "../sql/servers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace
{

std::mutex syncedLock;
std::set<std::string> *synced = nullptr;

} // namespace

extern "C" int fsync(int fd)
{
    using Real = int (*)(int);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
    {
        std::lock_guard lock(syncedLock);
        char path[PATH_MAX];
        ssize_t length =
            synced != nullptr ? readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path) : -1;
        if (length > 0) synced->emplace(path, static_cast<size_t>(length));
    }
    return real(fd);
}

namespace
{

TEST(DirectoryStore, AStoreSyncsTheParentOfEveryDirectoryItMakes)
{
    const std::string root = SqlTest::scratch() + "/durable";
    std::filesystem::remove_all(root);
    std::set<std::string> seen;
    {
        std::lock_guard lock(syncedLock);
        synced = &seen;
    }
    Norvander::NoSql::Detail::DirectoryStore store(root, static_cast<uid_t>(-1), static_cast<gid_t>(-1));
    store.open();
    store.set("key", "value", 0);
    {
        std::lock_guard lock(syncedLock);
        synced = nullptr;
    }
    ASSERT_EQ(store.get("key", 0), "value");

    std::string level2;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) level2 = entry.path().parent_path().string();
    ASSERT_FALSE(level2.empty());
    const std::string level1 = std::filesystem::path(level2).parent_path().string();
    // the root's parent holds the root, the root the first level, the first level the second, which holds the file
    for (const std::string &directory : {std::filesystem::path(root).parent_path().string(), root, level1, level2})
        EXPECT_EQ(seen.count(directory), 1u) << directory << " was not synced";
}

} // namespace

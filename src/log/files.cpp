/*
 * Looks a path up and opens it under one lock, so concurrent callers share a single File.
 */
#include "log/files.h"

#include "log/file.h"

#include <cstring>
#include <exception>

namespace Log
{

std::shared_ptr<File> Files::get(const char *path)
{
    if (path == nullptr) return nullptr;
    std::lock_guard lock(_mutex);
    for (const auto &file : _files)
        if (file->path() == path) return file;
    try
    {
        auto file = std::make_shared<File>(path);
        // Left unregistered, so a later call tries the path again.
        if (file->stream() == nullptr) return nullptr;
        _files.push_back(file);
        return file;
    }
    catch (const std::exception &)
    {
        return nullptr;
    }
}

} // namespace Log

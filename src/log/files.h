#pragma once
#include <memory>
#include <mutex>
#include <vector>

namespace Log
{

class File;

/**
 * The open text logs of the process, one per path, so that logs configured with one text path write into one
 * stream. Made by the application and handed to every component that creates a writer; any thread may look up.
 * Files stay registered while the registry lives.
 */
class Files
{
public:
    Files() = default;
    Files(const Files &) = delete;
    Files &operator=(const Files &) = delete;
    virtual ~Files() = default;

    /// The file of exactly this path, opened on first use; empty for a null path or one that cannot be opened.
    std::shared_ptr<File> get(const char *path);

private:
    std::mutex _mutex;
    std::vector<std::shared_ptr<File>> _files;
};

} // namespace Log

#pragma once
// A stalled message store for the tests of what loads bodies on a worker.
#include "nosql/core.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace EmailTest
{

/// A directory-engine key whose file is a FIFO: reading it blocks until `release`.
class Fifo
{
public:
    Fifo(const std::string &root, const std::string &key)
    {
        std::string hash = Norvander::NoSql::Detail::sha256(key);
        auto place = std::filesystem::path(root) / hash.substr(0, 2) / hash.substr(2, 2);
        std::filesystem::create_directories(place);
        _path = (place / hash).string();
        if (mkfifo(_path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + _path);
    }
    ~Fifo()
    {
        release();
        unlink(_path.c_str());
    }
    void release()
    {
        if (std::exchange(_released, true)) return;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int fd;
        while ((fd = open(_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        if (fd >= 0) close(fd);
    }

private:
    std::string _path;
    bool _released = false;
};

} // namespace EmailTest

#include "nosql/directorystore.h"

#include "nosql/core.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>

namespace Norvander::NoSql::Detail
{

namespace
{

/// The failing call's text with the path, as the system tells it.
[[noreturn]] void fail(const char *what, const std::string &path)
{
    throw std::runtime_error(std::string(what) + " " + path + ": " + strerror(errno));
}

/// A descriptor closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (_fd >= 0) ::close(_fd);
    }
    int fd() const { return _fd; }

private:
    int _fd;
};

/// The whole file; false when it does not exist.
bool slurp(const std::string &path, std::string &content)
{
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd() < 0)
    {
        if (errno == ENOENT) return false;
        fail("cannot open", path);
    }
    struct stat status;
    if (fstat(file.fd(), &status) != 0) fail("cannot stat", path);
    content.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < content.size())
    {
        ssize_t got = ::read(file.fd(), content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail("cannot read", path);
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    content.resize(done);
    return true;
}

void writeAll(int fd, const char *data, size_t size, const std::string &path)
{
    while (size > 0)
    {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) fail("cannot write", path);
        data += written;
        size -= static_cast<size_t>(written);
    }
}

/// Parses the head line; false when the file is not one of ours.
bool head(const std::string &content, int64_t &expiry, size_t &keySize, size_t &keyStart)
{
    size_t eol = content.find('\n');
    if (eol == std::string::npos || eol > 48) return false;
    long long when = 0;
    unsigned long long size = 0;
    if (sscanf(content.c_str(), "%lld %llu", &when, &size) != 2) return false;
    if (eol + 1 + size + 1 > content.size() || content[eol + 1 + size] != '\n') return false;
    expiry = when;
    keySize = static_cast<size_t>(size);
    keyStart = eol + 1;
    return true;
}

// Held while a file is renamed into place and while the purge drops one, so that the
// purge never removes a value stored after it read the old expiry.
std::mutex placing;

bool expired(int64_t expiry, int64_t now)
{
    return expiry > 0 && expiry <= now;
}

void syncDirectory(const std::string &path)
{
    Descriptor directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd() < 0 || fsync(directory.fd()) != 0) fail("cannot sync", path);
}

} // namespace

void DirectoryStore::open()
{
    if (_root.empty() || _root.front() != '/') throw std::runtime_error("the directory must be an absolute path");
    while (_root.size() > 1 && _root.back() == '/')
        _root.pop_back();
    directory(_root);
}

std::pair<std::string, std::string> DirectoryStore::place(const std::string &key) const
{
    std::string hash = sha256(key);
    return {_root + "/" + hash.substr(0, 2) + "/" + hash.substr(2, 2), hash};
}

void DirectoryStore::directory(const std::string &path) const
{
    if (mkdir(path.c_str(), 0750) == 0)
    {
        own(-1, path);
        // the new directory's name is durable only once its parent is: without it a value confirmed as stored
        // below it may be gone after a power cut
        auto slash = path.rfind('/');
        syncDirectory(slash == 0 ? std::string("/") : path.substr(0, slash));
        return;
    }
    if (errno != EEXIST) fail("cannot make directory", path);
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) fail("not a directory:", path);
}

void DirectoryStore::own(int fd, const std::string &path) const
{
    if (_uid == static_cast<uid_t>(-1) && _gid == static_cast<gid_t>(-1)) return;
    int result = fd >= 0 ? fchown(fd, _uid, _gid) : chown(path.c_str(), _uid, _gid);
    if (result != 0) fail("cannot change the owner of", path);
}

std::optional<std::string> DirectoryStore::get(const std::string &key, int64_t now)
{
    auto [dir, name] = place(key);
    std::string content;
    if (!slurp(dir + "/" + name, content)) return std::nullopt;
    int64_t expiry;
    size_t keySize, keyStart;
    if (!head(content, expiry, keySize, keyStart)) return std::nullopt;
    if (content.compare(keyStart, keySize, key) != 0 || keySize != key.size()) return std::nullopt;
    if (expired(expiry, now)) return std::nullopt;
    content.erase(0, keyStart + keySize + 1);
    return content;
}

void DirectoryStore::set(const std::string &key, std::string_view value, int64_t expiry)
{
    auto [dir, name] = place(key);
    directory(dir.substr(0, dir.size() - 3));
    directory(dir);
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string temporary = dir + "/.tmp-" + name + "-" + std::to_string(random());
    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640));
    if (file.fd() < 0) fail("cannot create", temporary);
    try
    {
        own(file.fd(), temporary);
        std::string header = std::to_string(expiry) + " " + std::to_string(key.size()) + "\n" + key + "\n";
        writeAll(file.fd(), header.data(), header.size(), temporary);
        writeAll(file.fd(), value.data(), value.size(), temporary);
        if (fsync(file.fd()) != 0) fail("cannot sync", temporary);
        std::lock_guard lock(placing);
        if (rename(temporary.c_str(), (dir + "/" + name).c_str()) != 0) fail("cannot rename", temporary);
    }
    catch (...)
    {
        unlink(temporary.c_str());
        throw;
    }
    // the new name is durable only once its directory is
    syncDirectory(dir);
}

bool DirectoryStore::remove(const std::string &key)
{
    auto [dir, name] = place(key);
    std::string path = dir + "/" + name;
    if (unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    fail("cannot remove", path);
}

void DirectoryStore::purge(int64_t now)
{
    auto entries = [](const std::string &path, auto &&each)
    {
        DIR *directory = opendir(path.c_str());
        if (directory == nullptr) return;
        while (dirent *entry = readdir(directory))
        {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            each(path + "/" + entry->d_name, entry->d_name);
        }
        closedir(directory);
    };
    entries(_root,
            [&](const std::string &first, const char *)
            {
                entries(first,
                        [&](const std::string &second, const char *)
                        {
                            entries(second,
                                    [&](const std::string &file, const char *name)
                                    {
                                        if (strncmp(name, ".tmp-", 5) == 0)
                                        {
                                            struct stat status;
                                            if (stat(file.c_str(), &status) == 0 && status.st_mtime + 3600 < now)
                                                unlink(file.c_str());
                                            return;
                                        }
                                        // the head line is enough to tell the expiry
                                        Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
                                        char line[49];
                                        ssize_t got = fd.fd() < 0 ? -1 : ::read(fd.fd(), line, sizeof line - 1);
                                        if (got <= 0) return;
                                        line[got] = '\0';
                                        long long expiry = 0;
                                        if (sscanf(line, "%lld ", &expiry) != 1 || !expired(expiry, now)) return;
                                        struct stat read, current;
                                        std::lock_guard lock(placing);
                                        if (fstat(fd.fd(), &read) == 0 && stat(file.c_str(), &current) == 0 &&
                                            read.st_ino == current.st_ino)
                                            unlink(file.c_str());
                                    });
                        });
            });
}

} // namespace Norvander::NoSql::Detail

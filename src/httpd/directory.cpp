/*
 * Maps a GET request to a path under a document root and lets a worker thread serve it. fullpath
 * only joins text, so ".." and links survive it; File::serve later resolves the path and uses
 * below to refuse what lies outside the root.
 */
#include "httpd/directory.h"

#include "httpd/connection.h"
#include "httpd/features.h"
#include "httpd/file.h"
#include "httpd/header.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Norvander::Httpd
{

Realpath::Realpath(const char *path) : _path(realpath(path, nullptr))
{
    if (!_path) throw std::runtime_error(strerror(errno));
    if (stat(_path, &_status) != 0)
    {
        // Saved first because free may change errno; the free is needed as no destructor runs when
        // a constructor throws.
        int error = errno;
        free(_path);
        throw std::runtime_error(strerror(error));
    }
}

Realpath::~Realpath()
{
    free(_path);
}

bool Realpath::below(const Realpath &root) const
{
    size_t length = strlen(root._path);
    if (strcmp(_path, root._path) == 0) return true;
    // The test below would fail for the root "/": "/etc" has "e", not "/", at index 1.
    if (length == 1 && root._path[0] == '/') return true;
    // The "/" after the root keeps a sibling such as /srv/www2 out of /srv/www.
    return strncmp(_path, root._path, length) == 0 && _path[length] == '/';
}

Directory::Directory(const char *root) : _root(root)
{
    if (!_root.directory()) throw std::runtime_error("document root is not a directory");
}

std::string Directory::fullpath(const char *path, size_t size) const
{
    std::string result = _root.path();
    // realpath never leaves a trailing "/" except for the root of the file system.
    if (!result.empty() && result.back() == '/')
    {
        if (size && *path == '/') ++path, --size;
    }
    else if (size == 0 || *path != '/')
        result += '/';
    result.append(path, size);
    return result;
}

bool Directory::process(Connection *connection, const Header &header)
{
    if (header.method().method != Method::GET) return false;
    auto path = header.resource().path();
    return process(connection, Features(header), fullpath(path.data, path.size));
}

bool Directory::process(Connection *connection, const Features &features, const std::string &path)
{
    // Features and path are copied since the job can outlive this call; the Directory is held by
    // pointer and must outlive the job.
    return connection->thread([connection, features, path, this] { File::serve(connection, features, path, this); });
}

} // namespace Norvander::Httpd

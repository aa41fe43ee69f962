#pragma once
#include <sys/stat.h>

#include <string>
#include <vector>

namespace Norvander::Httpd
{

class Connection;
class Header;
class Features;

/// A path resolved with realpath and what stat says of it; throws with strerror.
class Realpath
{
public:
    explicit Realpath(const char *path);
    Realpath(const Realpath &) = delete;
    Realpath &operator=(const Realpath &) = delete;
    virtual ~Realpath();
    const char *path() const { return _path; }
    const struct stat &status() const { return _status; }
    bool directory() const { return S_ISDIR(_status.st_mode); }
    /// The path is `root` itself or lies below it.
    bool below(const Realpath &root) const;

private:
    char *_path;
    struct stat _status;
};

/// A document root whose files are served from the connection's worker thread.
class Directory
{
public:
    /// Throws std::runtime_error: strerror, or "document root is not a directory".
    explicit Directory(const char *root);
    virtual ~Directory() = default;

    /// False for any method but GET.
    bool process(Connection *connection, const Header &header);
    bool process(Connection *connection, const Features &features, const std::string &path);
    /// The file path that a request path maps to, not yet resolved.
    std::string fullpath(const char *path, size_t size) const;

    const Realpath &root() const { return _root; }
    const char *index() const { return _index; }
    /// Complete header lines (without line ends) sent with every file; fill before serving.
    std::vector<std::string> headers;

private:
    Realpath _root;
    const char *_index = "index.html";
};

} // namespace Norvander::Httpd

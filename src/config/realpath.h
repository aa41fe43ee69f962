#pragma once
#include <string>

namespace Config
{

class Proxy;

/**
 * A file path made absolute through its directory, which must exist (the file
 * need not). Refuses an empty path and a missing directory with the system's
 * error text followed by " (" + path + ")".
 */
class RealPath
{
public:
    explicit RealPath(const std::string &path);
    virtual ~RealPath() = default;

    const std::string &str() const { return _path; }
    const char *c_str() const { return _path.c_str(); }
    operator const std::string &() const { return _path; }

private:
    std::string _path;
};

/// The path of a key made absolute as RealPath does, or empty when the key is empty.
std::string optionalPath(const Proxy &proxy, const char *name);

} // namespace Config

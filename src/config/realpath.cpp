/*
 * Makes a path absolute by resolving its directory through the system and appending the file name
 * unchanged, so a link in the last component is not followed.
 */
#include "config/realpath.h"

#include "config/proxy.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Config
{

RealPath::RealPath(const std::string &path)
{
    if (path.empty()) throw std::runtime_error(std::string(strerror(ENOENT)) + " (" + path + ")");
    auto slash = path.rfind('/');
    // "a.log" is looked up in "."; "/a.log" needs its own case, as the part before its slash is
    // empty.
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char buffer[PATH_MAX];
    if (realpath(directory.c_str(), buffer) == nullptr)
        throw std::runtime_error(std::string(strerror(errno)) + " (" + path + ")");
    _path = buffer;
    // Only the root already ends in a slash.
    if (_path.back() != '/') _path += '/';
    _path += name;
}

std::string optionalPath(const Proxy &proxy, const char *name)
{
    const std::string &text = proxy.get(name);
    return text.empty() ? text : RealPath(text).str();
}

} // namespace Config

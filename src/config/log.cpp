#include "config/log.h"

#include "config/directory.h"
#include "config/proxy.h"
#include "tessarin/template.h"

#include <iostream>
#include <stdexcept>

namespace Config
{

namespace
{

const char *directory = "/var/log/kestrom";

// A configured path must name an existing directory; a default one gets its directory made.
std::string path(const Proxy &proxy, const std::string &key, const std::string &fallback, const std::string &user)
{
    if (proxy.contains(key.c_str())) return proxy.get(key.c_str());
    defaultDirectory(directory, user);
    return fallback;
}

// The log writers compile the format again; this only refuses a text that can never work.
bool compiles(const Tessarin::Source &format)
{
    try
    {
        const Tessarin::Template compiled(format);
        return true;
    }
    catch (const std::runtime_error &)
    {
        return false;
    }
}

} // namespace

Log::Log(const Proxy &proxy, const std::string &name, const char *defaultFormat)
    : _name(name), _user(proxy.get("user")),
      _binary(path(proxy, name + "-bin-log", std::string(directory) + "/" + name + ".bin", _user)),
      _text(path(proxy, name + "-log", std::string(directory) + "/" + name + ".log", _user)),
      _format(name + "-log-format", proxy.get((name + "-log-format").c_str(), defaultFormat))
{
    if (!compiles(_format))
    {
        std::cerr << name << "-log-format is not a valid TESSARIN template" << std::endl;
        throw std::runtime_error(name + "-log-format is not a valid TESSARIN template");
    }
}

} // namespace Config

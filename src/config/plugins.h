#pragma once
#include "config/proxy.h"

#include <string>

namespace Config
{

/// Where the SMTP plugins are loaded from; empty: no plugins.
class Plugins
{
public:
    explicit Plugins(const Proxy &proxy) : _directory(proxy.get("plugin-directory")) {}
    virtual ~Plugins() = default;

    const std::string &directory() const { return _directory; }

private:
    std::string _directory;
};

} // namespace Config

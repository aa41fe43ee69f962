#include "email/smarthost.h"

#include "config/email.h"

#include <exception>

namespace Email
{

namespace
{
Norvander::Dns::Hostname name(const Norvander::JSON::Value &value)
{
    auto hostname = value["hostname"];
    if (hostname.type() != fjson_type_string) return {};
    return Norvander::Dns::Hostname(hostname.c_str(), false);
}
} // namespace

const Norvander::JSON::Value Smarthost::none;
const Norvander::Dns::Hostname Smarthost::nohost;

Smarthost::Smarthost(const Norvander::JSON::Value &value, const Config::Email &config) : _config(config)
{
    if (value.type() != fjson_type_null) _named = std::make_shared<const Named>(Named{value, name(value)});
}

void Smarthost::assign(const Norvander::JSON::Value &value)
{
    _assigned = true;
    Norvander::Dns::Hostname hostname;
    try
    {
        hostname = name(value);
    }
    catch (const std::exception &)
    {
        // a host name that does not parse leaves none
    }
    _named = std::make_shared<const Named>(Named{value, std::move(hostname)});
}

const std::string &Smarthost::configured() const
{
    return _config.smarthost();
}

long Smarthost::port() const
{
    const auto &named = value();
    if (named.type() != fjson_type_null)
    {
        auto port = static_cast<long>(named["port"].numeric());
        return port != 0 ? port : 25;
    }
    return _config.smarthostPort() != 0 ? _config.smarthostPort() : 25;
}

const char *Smarthost::username() const
{
    auto username = value()["username"];
    if (username.type() == fjson_type_string && username.size() > 0) return username.c_str();
    const auto &configured = _config.smarthostUsername();
    return configured.empty() ? nullptr : configured.c_str();
}

const char *Smarthost::password() const
{
    const auto &named = value();
    if (named.type() != fjson_type_null)
    {
        if (!named.contains("password")) return nullptr;
        return named["password"].c_str();
    }
    const auto &configured = _config.smarthostPassword();
    return configured.empty() ? nullptr : configured.c_str();
}

} // namespace Email

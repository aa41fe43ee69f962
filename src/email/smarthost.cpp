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

Smarthost::Smarthost(const Norvander::JSON::Value &value, const Config::Email &config)
    : _value(value), _config(config), _hostname(name(value))
{
}

void Smarthost::assign(const Norvander::JSON::Value &value)
{
    _value = value;
    _assigned = true;
    try
    {
        _hostname = name(value);
    }
    catch (const std::exception &)
    {
        _hostname = Norvander::Dns::Hostname();
    }
}

const std::string &Smarthost::configured() const
{
    return _config.smarthost();
}

long Smarthost::port() const
{
    if (_value.type() != fjson_type_null)
    {
        auto port = static_cast<long>(_value["port"].numeric());
        return port != 0 ? port : 25;
    }
    return _config.smarthostPort() != 0 ? _config.smarthostPort() : 25;
}

const char *Smarthost::username() const
{
    auto username = _value["username"];
    if (username.type() == fjson_type_string && username.size() > 0) return username.c_str();
    const auto &configured = _config.smarthostUsername();
    return configured.empty() ? nullptr : configured.c_str();
}

const char *Smarthost::password() const
{
    if (_value.type() != fjson_type_null)
    {
        if (!_value.contains("password")) return nullptr;
        return _value["password"].c_str();
    }
    const auto &configured = _config.smarthostPassword();
    return configured.empty() ? nullptr : configured.c_str();
}

} // namespace Email

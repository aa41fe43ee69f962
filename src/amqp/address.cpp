#include "amqp/address.h"
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace AMQP
{

namespace
{

Login &defaultLoginSetting()
{
    // the broker's factory-default account; owners with other brokers change it at start-up
    static Login login("guest", "guest");
    return login;
}

const char *find(const char *begin, const char *end, char c)
{
    auto *found = static_cast<const char *>(std::memchr(begin, c, size_t(end - begin)));
    return found ? found : end;
}

} // namespace

const Login &Address::defaultLogin()
{
    return defaultLoginSetting();
}

void Address::setDefaultLogin(const Login &login)
{
    defaultLoginSetting() = login;
}

Address::Address(const char *data, size_t size) : _login(defaultLogin())
{
    parse(data, data + size);
}

Address::Address(const char *text) : Address(text, std::strlen(text)) {}

void Address::parse(const char *data, const char *end)
{
    auto starts = [&](const char *prefix)
    {
        size_t length = std::strlen(prefix);
        return size_t(end - data) >= length && std::memcmp(data, prefix, length) == 0;
    };
    if (starts("amqps://"))
    {
        _secure = true;
        _port = 5671;
        data += 8;
    }
    else if (starts("amqp://"))
        data += 7;
    else
        throw std::runtime_error("AMQP address should start with \"amqp://\" or \"amqps://\"");

    if (const char *at = find(data, end, '@'); at != end)
    {
        const char *colon = find(data, at, ':');
        _login = Login(std::string(data, colon), colon == at ? std::string() : std::string(colon + 1, at));
        data = at + 1;
    }

    const char *slash = find(data, end, '/');
    const char *query = find(slash != end ? slash : data, end, '?');
    if (slash != end)
    {
        if (query == end)
        {
            if (end - slash > 1) _vhost.assign(slash + 1, end);
        }
        else
            _vhost.assign(slash + 1, query);
    }

    if (query != end && end - query > 1)
    {
        const char *item = query + 1;
        while (item <= end)
        {
            const char *stop = find(item, end, '&');
            const char *equals = find(item, stop, '=');
            if (equals != stop)
            {
                std::string name(item, equals);
                std::string value(equals + 1, stop);
                auto found = _options.find(name);
                if (found == _options.end())
                    _options.emplace(std::move(name), std::move(value));
                else
                    found->second = std::move(value);
            }
            item = stop + 1;
        }
    }

    const char *hostEnd = slash != end ? slash : query;
    const char *colon = find(data, hostEnd, ':');
    _hostname.assign(data, colon);
    if (colon != hostEnd)
    {
        // strtol needs a terminated text; the port part is short
        std::string port(colon + 1, hostEnd);
        _port = static_cast<uint16_t>(std::strtol(port.c_str(), nullptr, 10));
    }
}

const char *Address::option(const char *name) const
{
    auto found = _options.find(name);
    return found == _options.end() ? nullptr : found->second.c_str();
}

long long Address::option(const char *name, long long fallback) const
{
    const char *value = option(name);
    return value ? std::atoll(value) : fallback;
}

std::string Address::text(bool password) const
{
    std::string result = _secure ? "amqps://" : "amqp://";
    result.append(_login.user());
    if (password)
    {
        result.push_back(':');
        result.append(_login.password());
    }
    result.push_back('@');
    result.append(_hostname);
    if (_port != 5672)
    {
        result.push_back(':');
        result.append(std::to_string(_port));
    }
    result.push_back('/');
    if (_vhost != "/") result.append(_vhost);
    bool first = true;
    for (const auto &[name, value] : _options)
    {
        result.push_back(first ? '?' : '&');
        first = false;
        result.append(name).append("=").append(value);
    }
    return result;
}

} // namespace AMQP

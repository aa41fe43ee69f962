#include "sql/dsn.h"

#include <charconv>
#include <stdexcept>

namespace Norvander::Sql
{

namespace
{

unsigned parsePort(std::string_view text, const std::string &engine)
{
    unsigned port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || port > 65535)
        // not quoted: without its "@" an address has the password where the port would be
        throw std::runtime_error("invalid port in " + engine + " database address");
    return port;
}

} // namespace

Dsn::Dsn(const std::string &address)
{
    auto scheme = address.find("://");
    // Only the part before "://" may be quoted: the rest can hold the password.
    if (scheme == std::string::npos || scheme == 0) throw std::runtime_error("invalid database address");
    _engine = address.substr(0, scheme);
    std::string_view rest(address);
    rest.remove_prefix(scheme + 3);

    // SQLite paths may hold "@", so its user-info (meaningless anyway) is looked
    // for only before the first "/"; server addresses take the last "@".
    std::string_view authority = rest;
    auto at = std::string_view::npos;
    if (_engine == "sqlite")
    {
        auto slash = rest.find('/');
        at = rest.substr(0, slash).rfind('@');
    }
    else
        at = rest.rfind('@');
    if (at != std::string_view::npos)
    {
        auto userinfo = rest.substr(0, at);
        auto colon = userinfo.find(':');
        _user = std::string(userinfo.substr(0, colon));
        if (colon != std::string_view::npos) _password = std::string(userinfo.substr(colon + 1));
        authority = rest.substr(at + 1);
    }
    auto slash = authority.find('/');
    auto hostport = authority.substr(0, slash);
    if (slash != std::string_view::npos) _database = std::string(authority.substr(slash + 1));

    if (!hostport.empty() && hostport.front() == '[')
    {
        auto close = hostport.find(']');
        if (close == std::string_view::npos)
            throw std::runtime_error("invalid host in " + _engine + " database address");
        _host = std::string(hostport.substr(1, close - 1));
        auto after = hostport.substr(close + 1);
        if (!after.empty())
        {
            if (after.front() != ':') throw std::runtime_error("invalid host in " + _engine + " database address");
            _port = parsePort(after.substr(1), _engine);
        }
        return;
    }
    auto colon = hostport.rfind(':');
    _host = std::string(hostport.substr(0, colon));
    if (colon != std::string_view::npos) _port = parsePort(hostport.substr(colon + 1), _engine);
}

Dsn::Dsn(std::string engine, std::string host, unsigned port, std::string database, std::string user,
         std::string password)
    : _engine(std::move(engine)), _host(std::move(host)), _port(port), _database(std::move(database)),
      _user(std::move(user)), _password(std::move(password))
{
}

std::string Dsn::safe() const
{
    std::string result = _engine + "://";
    if (!_user.empty()) result += _user + "@";
    if (_host.find(':') != std::string::npos)
        result += "[" + _host + "]";
    else
        result += _host;
    if (_port != 0)
    {
        result += ':';
        result += std::to_string(_port);
    }
    return result + "/" + _database;
}

std::string Dsn::whereabouts() const
{
    if (_engine == "sqlite") return "SQLite file " + file();
    std::string engine = _engine;
    unsigned port = _port;
    if (engine == "mysql")
    {
        engine = "MySQL/MariaDB";
        if (port == 0) port = 3306;
    }
    else if (engine == "postgresql")
    {
        engine = "PostgreSQL";
        if (port == 0) port = 5432;
    }
    std::string host = _host.empty() ? "localhost" : _host;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return engine + " at " + host + (port != 0 ? ":" + std::to_string(port) : "");
}

} // namespace Norvander::Sql

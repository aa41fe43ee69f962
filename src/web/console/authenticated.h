#pragma once
/*
 * Who makes a request. A browser that logged in carries the cookie "session" (sessions.h); a REST client names
 * itself with a bearer token ("Authorization: Bearer <token>"). Both are kept only as their SHA-256 (lower-case
 * hex), so a presented value is hashed before it is looked up and a copy of the tables gives none away. When both
 * are valid, the token's name is the user. The user is "none" when nobody is recognised. Web thread.
 */
#include <string>

namespace Local
{
class Tokens;
}
namespace Norvander::Httpd
{
class Cookies;
class Header;
} // namespace Norvander::Httpd

namespace Web
{

/// An "Authorization" header split at its first blank: the scheme before it, the value after it, unchanged.
class Authorization
{
public:
    explicit Authorization(const char *header);
    virtual ~Authorization() = default;

    const std::string &scheme() const { return _scheme; }
    const std::string &value() const { return _value; }

private:
    std::string _scheme;
    std::string _value;
};

class Sessions;

class Authenticated
{
public:
    /// The cookie "session" alone.
    Authenticated(const Sessions &sessions, const Norvander::Httpd::Cookies &cookies);
    /// The request's session cookie, then its bearer token against the snapshot's tokens (null: none are loaded).
    Authenticated(const Sessions &sessions, const Local::Tokens *tokens, const Norvander::Httpd::Header &header);
    virtual ~Authenticated() = default;

    const std::string &user() const { return _user; }
    /// A valid session cookie named the user.
    bool loggedin() const { return _loggedin; }
    /// A valid REST bearer token named the user.
    bool token() const { return _token; }
    /// What routes that need a login let through.
    bool authenticated() const { return _loggedin || _token; }

    /// The stored form of a token or a session id: its SHA-256 in lower-case hex.
    static std::string digest(const std::string &token);

private:
    std::string _user = "none";
    bool _loggedin = false;
    bool _token = false;
};

} // namespace Web

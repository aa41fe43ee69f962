#pragma once
/*
 * Who makes a request. A REST client names itself with a bearer token ("Authorization: Bearer <token>"); the
 * settings hold only each token's SHA-256 (lower-case hex), so the presented value is hashed before it is looked up
 * and a copy of the table gives no token away. The user is "none" when nobody is recognised.
 */
#include <string>

namespace Local
{
class Tokens;
}
namespace Norvander::Httpd
{
class Header;
}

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

class Authenticated
{
public:
    /// The request's bearer token against the snapshot's tokens (null: none are loaded).
    Authenticated(const Local::Tokens *tokens, const Norvander::Httpd::Header &header);
    virtual ~Authenticated() = default;

    const std::string &user() const { return _user; }
    /// A valid session cookie named the user.
    bool loggedin() const { return _loggedin; }
    /// A valid REST bearer token named the user.
    bool token() const { return _token; }
    /// What routes that need a login let through.
    bool authenticated() const { return _loggedin || _token; }

    /// The stored form of a token: its SHA-256 in lower-case hex.
    static std::string digest(const std::string &token);

private:
    std::string _user = "none";
    bool _loggedin = false;
    bool _token = false;
};

} // namespace Web

#pragma once
#include <string>

namespace AMQP
{

/// User name and password for the "PLAIN" mechanism.
class Login
{
    std::string _user;
    std::string _password;

public:
    Login(std::string user, std::string password) : _user(std::move(user)), _password(std::move(password)) {}
    virtual ~Login() = default;
    Login(const Login &) = default;
    Login &operator=(const Login &) = default;

    const std::string &user() const { return _user; }
    const std::string &password() const { return _password; }
    /// A zero octet, the user name, a zero octet, the password.
    std::string saslPlain() const
    {
        std::string result;
        result.reserve(_user.size() + _password.size() + 2);
        result.push_back('\0');
        result.append(_user);
        result.push_back('\0');
        result.append(_password);
        return result;
    }
};

} // namespace AMQP

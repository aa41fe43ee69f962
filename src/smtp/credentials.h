#pragma once

namespace Config
{
class Sink;
}

namespace Email
{
class Smarthost;
}

namespace Smtp
{

/**
 * The user name and password an outgoing connection logs in with: the sink's
 * when a sink is configured, else the message's smarthost's. Either may be
 * null. The texts point into the configuration or the message's record and are
 * not owned: both outlive the client that holds the credentials.
 */
class Credentials
{
public:
    Credentials(const Config::Sink &sink, const Email::Smarthost &smarthost);
    Credentials(const char *user, const char *password) : _user(user), _password(password) {}

    const char *user() const { return _user; }
    const char *password() const { return _password; }

private:
    const char *_user;
    const char *_password;
};

} // namespace Smtp

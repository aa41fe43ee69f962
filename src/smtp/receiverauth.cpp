// AUTH of the server session: LOGIN and PLAIN on secure sessions, the check with
// the worker's login engine, and what a failed login costs.
#include "smtp/receiver.h"

#include "auth/context.h"
#include "auth/operation.h"
#include "dns/resolver/ip.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "openssl/base64.h"
#include "smtp/command.h"
#include "smtp/context.h"
#include "smtp/plaincredentials.h"
#include "smtp/server.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

namespace Smtp
{

namespace
{

/// A name as the client sent it cannot forge log lines: control bytes, quotes and backslashes escaped, cut at 256.
std::string printable(const std::string &name)
{
    std::string result;
    for (size_t i = 0; i < std::min<size_t>(name.size(), 256); ++i)
    {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\')
        {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            result += escaped;
        }
        else
            result.push_back(static_cast<char>(c));
    }
    return result;
}

} // namespace

void Receiver::onAuth(const Command &command)
{
    if (!_incoming.hasHelo) return write("503 5.5.1 It's polite to say HELO first\r\n");
    // one successful AUTH per session: a client cannot switch to another identity
    if (_loggedIn) return write("503 5.5.1 Already authenticated\r\n");
    if (!secure()) return write("503 5.5.1 Authentication is only supported on secured connections\r\n");
    if (command.arguments == nullptr) return write("501 5.5.4 AUTH <mechanism>\r\n");
    const char *end = command.line + command.size;
    const auto length = static_cast<size_t>(end - command.arguments);
    // the mechanism is the whole first word: "LOGINX" is none of ours
    const bool word = length == 5 || (length > 5 && command.arguments[5] == ' ');
    const bool login = word && strncasecmp(command.arguments, "LOGIN", 5) == 0;
    const bool plain = word && strncasecmp(command.arguments, "PLAIN", 5) == 0;
    if (!login && !plain) return write("502 5.5.4 Sorry, I don't support this authentication mechanism\r\n");
    if (length == 5)
    {
        _state = login ? username : credentials;
        return write(login ? "334 VXNlcm5hbWU6\r\n" : "334 May I see your credentials, please?\r\n");
    }
    // the initial response starts one character after the mechanism
    const char *response = command.arguments + 6;
    const size_t size = length > 6 ? length - 6 : 0;
    if (login)
        onUsername(response, size);
    else
        onCredentials(response, size);
}

size_t Receiver::onUsername(const char *line, size_t size)
{
    _state = password;
    _username = Norvander::OpenSSL::Base64::decode(line, size);
    write("334 UGFzc3dvcmQ6\r\n");
    return size;
}

size_t Receiver::onPassword(const char *line, size_t size)
{
    _state = ready;
    onAuthenticate(_username, Norvander::OpenSSL::Base64::decode(line, size));
    return size;
}

size_t Receiver::onCredentials(const char *line, size_t size)
{
    _state = ready;
    PlainCredentials credentials(line, size);
    if (!credentials.valid())
    {
        write("501 5.5.4 Credentials coult not be parsed\r\n");
        return size;
    }
    _username.assign(credentials.user(), credentials.userSize());
    onAuthenticate(_username, std::string(credentials.password(), credentials.passwordSize()));
    return size;
}

void Receiver::onAuthenticate(const std::string &user, const std::string &password)
{
    // the session's own buffers go to the hook: they stay as they are until its continuation ran
    _username = user;
    _password = password;
    _plugins.onIncomingAuthentication(_username.c_str(), _username.size(), _password.c_str(), _password.size(),
                                      [this]
                                      {
                                          // a plugin may have authenticated the client
                                          if (_authenticated || _context->authentication() == nullptr)
                                          {
                                              _password.clear();
                                              return onAuthenticateFinished(_username);
                                          }
                                          detach();
                                          _check = _context->authentication()->authenticate(_username.c_str(),
                                                                                            _password.c_str(), this);
                                      });
}

void Receiver::onSuccess(const Norvander::Auth::Operation *operation)
{
    _check = nullptr;
    _password.clear();
    _authenticated = true;
    onAuthenticateFinished(operation->user());
}

void Receiver::onFailed(const Norvander::Auth::Operation *operation)
{
    _check = nullptr;
    _password.clear();
    _authenticated = false;
    onAuthenticateFinished(operation->user());
}

void Receiver::onAuthenticateFinished(const std::string &user)
{
    // the reply goes out before attaching reads the commands pipelined behind AUTH, which must be answered after it
    if (_authenticated)
    {
        _loggedIn = true;
        write("235 Welcome back\r\n");
        return attach();
    }
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::info)
        << "Remote IP " << DNS::Printable(_from.address()).data() << " attempted to authenticate with username \""
        << printable(user) << "\", but failed";
    _server.suspects().fail(_from.address());
    // the penalty holds pipelined commands back as well, until its reply
    _state = penalty;
    attach();
    _failures += 1;
    _deadline = now() + _failures;
    timer(std::min(_failures, 60.0));
}

} // namespace Smtp

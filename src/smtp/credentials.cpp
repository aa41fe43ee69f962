/*
 * Picks a connection's login texts: a sink with an address supplies both, its empty texts turned
 * to null, and otherwise the smarthost's pointers pass unchanged.
 */
#include "smtp/credentials.h"

#include "config/smtp.h"
#include "email/smarthost.h"

namespace Smtp
{

namespace
{
const char *nonempty(const std::string &text)
{
    return text.empty() ? nullptr : text.c_str();
}
} // namespace

Credentials::Credentials(const Config::Sink &sink, const Email::Smarthost &smarthost)
    : _user(sink.address() ? nonempty(sink.username()) : smarthost.username()),
      _password(sink.address() ? nonempty(sink.password()) : smarthost.password())
{
}

} // namespace Smtp

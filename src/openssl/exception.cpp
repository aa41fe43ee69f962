/*
 * Turns OpenSSL error codes into C++ values: one code into an exception's text, or the calling
 * thread's whole queue into two parallel lists, which empties it.
 */
#include "openssl/exception.h"

#include "openssl/openssl.h"

namespace Norvander::OpenSSL
{

namespace
{

std::string reason(unsigned long code)
{
    // ERR_get_error returns 0 for an empty queue, so there is no reason to look up.
    if (code == 0) return "Unknown error code";
    const char *text = OpenSSL::ERR_reason_error_string(code);
    return text != nullptr ? text : "Unknown error: error strings not loaded";
}

} // namespace

Exception::Exception(unsigned long code) : std::runtime_error(reason(code)) {}

Errors::Errors()
{
    for (unsigned long code = OpenSSL::ERR_get_error(); code != 0; code = OpenSSL::ERR_get_error())
    {
        char buffer[256]; // the size OpenSSL requires of ERR_error_string's buffer
        _codes.push_back(code);
        _messages.emplace_back(OpenSSL::ERR_error_string(code, buffer));
    }
}

} // namespace Norvander::OpenSSL

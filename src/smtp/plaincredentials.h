#pragma once
/*
 * The credentials of an AUTH PLAIN response: the decoded buffer, read as
 * authorisation identity, NUL, user, NUL, password. The authorisation
 * identity is ignored; the user name and the password point into the buffer
 * the object keeps.
 */
#include "smtp/credentials.h"

#include <cstddef>
#include <string>

namespace Smtp
{

/// The decoded buffer, built before the credentials that point into it.
class PlainBuffer
{
protected:
    PlainBuffer(const char *base64, size_t size);

    std::string _decoded;
    /// Where the user and the password start; 0 for both when the buffer is malformed.
    size_t _userAt = 0;
    size_t _passwordAt = 0;
};

class PlainCredentials : private PlainBuffer, public Credentials
{
public:
    PlainCredentials(const char *base64, size_t size);
    PlainCredentials(const PlainCredentials &) = delete;
    PlainCredentials &operator=(const PlainCredentials &) = delete;

    /// A user and a password of at least one byte each, and base64 that decoded.
    bool valid() const { return _passwordAt != 0; }
    size_t userSize() const { return valid() ? _passwordAt - _userAt - 1 : 0; }
    size_t passwordSize() const { return valid() ? _decoded.size() - _passwordAt : 0; }
};

} // namespace Smtp

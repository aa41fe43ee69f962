#pragma once
#include <string>

namespace Web
{

/**
 * A new session id: the MD5 of a fresh unique key, in standard Base64 with its padding, so always 24 characters
 * of A-Z, a-z, 0-9, "+" and "/", the last two "=". It is the whole login of a browser: it appears in the clear
 * only in the answer that sets the cookie.
 */
class SessionID
{
public:
    SessionID();
    virtual ~SessionID() = default;

    const std::string &value() const { return _value; }

private:
    std::string _value;
};

} // namespace Web

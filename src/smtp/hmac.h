#pragma once
#include <cstddef>

namespace Smtp
{

/// The CRAM-MD5 digest of a challenge as 32 lower-case hexadecimal digits (HMAC-MD5 keyed with the password).
class Hmac
{
public:
    /// A null password counts as empty; a digest that cannot be made leaves the text empty.
    Hmac(const char *password, const char *challenge, size_t size);

    const char *text() const { return _text; }
    size_t size() const { return _size; }

private:
    char _text[33] = {};
    size_t _size = 0;
};

} // namespace Smtp

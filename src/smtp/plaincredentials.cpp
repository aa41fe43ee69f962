#include "smtp/plaincredentials.h"

#include "openssl/base64.h"

namespace Smtp
{

PlainBuffer::PlainBuffer(const char *base64, size_t size) : _decoded(Norvander::OpenSSL::Base64::decode(base64, size))
{
    const size_t first = _decoded.find('\0');
    if (first == std::string::npos) return;
    const size_t second = _decoded.find('\0', first + 1);
    // the engines read C strings: a NUL inside the password would cut it, and no valid password holds one
    if (second == std::string::npos || _decoded.find('\0', second + 1) != std::string::npos) return;
    if (second == first + 1 || second + 1 == _decoded.size()) return;
    _userAt = first + 1;
    _passwordAt = second + 1;
}

PlainCredentials::PlainCredentials(const char *base64, size_t size)
    : PlainBuffer(base64, size),
      Credentials(valid() ? _decoded.c_str() + _userAt : nullptr, valid() ? _decoded.c_str() + _passwordAt : nullptr)
{
}

} // namespace Smtp

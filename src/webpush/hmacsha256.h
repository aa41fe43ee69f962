#pragma once
#include "webpush/stringresult.h"

namespace Norvander::WebPush
{

/// HMAC-SHA-256 of data under a key: 32 bytes, the extract and expand steps of the key derivation.
class HmacSha256 : public StringResult
{
public:
    /// Throws OpenSSL::Exception when the library fails.
    HmacSha256(const std::string &key, const std::string &data);
};

} // namespace Norvander::WebPush

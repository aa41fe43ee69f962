#pragma once
#include "webpush/stringresult.h"

namespace Norvander::WebPush
{

/// The AES-128-GCM key of a message: the first 16 bytes of HMAC-SHA-256(PRK, "Content-Encoding: aes128gcm" 0x00 0x01).
class ContentEncryptionKey : public StringResult
{
public:
    static constexpr size_t length = 16;

    explicit ContentEncryptionKey(const std::string &prk);
};

} // namespace Norvander::WebPush

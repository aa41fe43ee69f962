#pragma once
#include "webpush/stringresult.h"

#include <cstdint>

namespace Norvander::OpenSSL
{
class Ecdh;
class EcPoint;
} // namespace Norvander::OpenSSL

namespace Norvander::WebPush
{

/**
 * A push message body in the aes128gcm content coding with one record: the
 * header (salt, record size 4096, key id length 65 and the server's one-time
 * public point), then the payload with the last-record delimiter 0x02 under
 * AES-128-GCM and the 16-byte tag. The record size caps the payload at 3993
 * bytes (4096 - 86 header - 1 delimiter - 16 tag).
 */
class Encrypted : public StringResult
{
public:
    static constexpr size_t maximumPayload = 3993;
    static constexpr uint32_t recordSize = 4096;

    class Header : public StringResult
    {
    public:
        /// Throws "incorrect salt size, should be 16 bytes".
        Header(const std::string &salt, const std::string &serverKey);
    };

    class Body : public StringResult
    {
    public:
        /// Throws "unknown cipher", or OpenSSL::Exception when the cipher fails.
        Body(const std::string &key, const std::string &nonce, const std::string &payload);
    };

    /// Throws "payload too large, maximum is 3993" and what the steps throw.
    Encrypted(const OpenSSL::Ecdh &serverKey, const OpenSSL::EcPoint &userAgentKey, const std::string &authSecret,
              const std::string &payload, const std::string &salt);
};

} // namespace Norvander::WebPush

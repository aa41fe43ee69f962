#pragma once
#include "webpush/stringresult.h"

namespace Norvander::OpenSSL
{
class Ecdh;
class EcPoint;
} // namespace Norvander::OpenSSL

namespace Norvander::WebPush
{

/// The 32-byte shared secret of a P-256 key pair and a peer's public point.
class EcdhSecret : public StringResult
{
public:
    static constexpr size_t length = 32;

    /// Throws OpenSSL::Exception when the agreement fails.
    EcdhSecret(const OpenSSL::Ecdh &key, const OpenSSL::EcPoint &peer);
};

} // namespace Norvander::WebPush

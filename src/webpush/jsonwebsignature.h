#pragma once
#include "webpush/stringresult.h"

namespace Norvander::WebPush
{

/**
 * The 64-byte ES256 signature of a token: R and S of OpenSSL's DER-encoded
 * ECDSA signature, each as a 32-byte big-endian number (the sign byte of a DER
 * integer dropped, a short integer padded with leading zero bytes).
 */
class JsonWebSignature : public StringResult
{
public:
    static constexpr size_t length = 64;

    /**
     * Throws "unexpected signature size from openssl library" above 72 bytes,
     * "expected ASN1 sequence in signature" when the text is no SEQUENCE, and
     * "malformed signature from openssl library" when its integers do not fit.
     */
    explicit JsonWebSignature(const std::string &der);
};

} // namespace Norvander::WebPush

#pragma once
#include "webpush/stringresult.h"

namespace Norvander::WebPush
{

/// The GCM nonce of a message's one record: the first 12 bytes of HMAC-SHA-256(PRK, "Content-Encoding: nonce" 0x00
/// 0x01).
class Nonce : public StringResult
{
public:
    static constexpr size_t length = 12;

    explicit Nonce(const std::string &prk);
};

} // namespace Norvander::WebPush

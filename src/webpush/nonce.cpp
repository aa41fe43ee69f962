/*
 * Derives the nonce from the same PRK as the key, but under its own 25-byte label.
 */
#include "webpush/nonce.h"

#include "webpush/hmacsha256.h"

namespace Norvander::WebPush
{

Nonce::Nonce(const std::string &prk)
    : StringResult(HmacSha256(prk, std::string("Content-Encoding: nonce\0\x01", 25)).str().substr(0, length))
{
}

} // namespace Norvander::WebPush

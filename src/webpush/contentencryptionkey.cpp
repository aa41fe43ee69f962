/*
 * Expands the PRK into the AES key; the explicit 29 keeps the label's 0x00 and 0x01, which a
 * C-string constructor would drop.
 */
#include "webpush/contentencryptionkey.h"

#include "webpush/hmacsha256.h"

namespace Norvander::WebPush
{

ContentEncryptionKey::ContentEncryptionKey(const std::string &prk)
    : StringResult(HmacSha256(prk, std::string("Content-Encoding: aes128gcm\0\x01", 29)).str().substr(0, length))
{
}

} // namespace Norvander::WebPush

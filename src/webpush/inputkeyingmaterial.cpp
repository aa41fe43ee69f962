/*
 * Mixes both public points into the keying material through the HMAC's info text.
 */
#include "webpush/inputkeyingmaterial.h"

#include "webpush/hmacsha256.h"

namespace Norvander::WebPush
{

namespace
{

// The user agent's point comes first on both sides of the exchange. With two 65-byte points the
// text has 13 + 1 + 130 + 1 = 145 bytes.
std::string info(const std::string &userAgentKey, const std::string &serverKey)
{
    std::string text("WebPush: info", 13);
    text.push_back('\0');
    text.append(userAgentKey).append(serverKey);
    text.push_back('\x01');
    return text;
}

} // namespace

InputKeyingMaterial::InputKeyingMaterial(const std::string &prkKey, const std::string &userAgentKey,
                                         const std::string &serverKey)
    : StringResult(HmacSha256(prkKey, info(userAgentKey, serverKey)).str())
{
}

} // namespace Norvander::WebPush

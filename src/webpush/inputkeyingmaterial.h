#pragma once
#include "webpush/stringresult.h"

namespace Norvander::WebPush
{

/**
 * The keying material that binds a message to both key pairs: HMAC-SHA-256
 * under PRK_key (the HMAC of the ECDH secret under the authentication secret)
 * of "WebPush: info", 0x00, the user agent's and the server's public points
 * (65 bytes each) and 0x01.
 */
class InputKeyingMaterial : public StringResult
{
public:
    InputKeyingMaterial(const std::string &prkKey, const std::string &userAgentKey, const std::string &serverKey);
};

} // namespace Norvander::WebPush

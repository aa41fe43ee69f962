#include "web/console/sessionid.h"

#include "foundation/filter/base64encode.h"
#include "foundation/filter/string.h"
#include "foundation/toolbox/uniquekey.h"
#include "openssl/openssl.h"

namespace Web
{

SessionID::SessionID()
{
    const Norvander::Toolbox::UniqueKey key;
    unsigned char digest[16];
    Norvander::OpenSSL::MD5(reinterpret_cast<const unsigned char *>(key.value().data()), key.value().size(), digest);
    Norvander::Filter::String output(&_value);
    Norvander::Filter::Base64Encode encoder(&output);
    encoder.append(reinterpret_cast<const char *>(digest), sizeof digest, false);
    encoder.flush();
}

} // namespace Web

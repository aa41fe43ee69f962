/*
 * Draws the 16 salt bytes from OpenSSL's random generator.
 */
#include "webpush/salt.h"

#include "openssl/exception.h"
#include "openssl/openssl.h"

namespace Norvander::WebPush
{

Salt::Salt() : StringResult(std::string(length, '\0'))
{
    // Only 1 means success; unchecked, a failure could leave the zero-filled buffer as the salt.
    if (OpenSSL::RAND_bytes(reinterpret_cast<unsigned char *>(_bytes.data()), static_cast<int>(length)) != 1)
        throw OpenSSL::Exception(OpenSSL::ERR_get_error());
}

} // namespace Norvander::WebPush

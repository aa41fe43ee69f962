/*
 * Maps a DKIM algorithm name to its digest and the digest to the name OpenSSL takes; the
 * constructor either sets digest or throws.
 */
#include "mime/algorithm.h"

#include <stdexcept>
#include <strings.h>

namespace Norvander::Mime
{

Algorithm::Algorithm(const char *name)
{
    if (name == nullptr || name[0] == '\0') throw std::runtime_error("digest algorithm not set");
    // The "rsa-" prefix is required: what name() returns, such as "sha256", is rejected here.
    if (strcasecmp(name, "rsa-sha256") == 0)
        digest = sha256;
    else if (strcasecmp(name, "rsa-sha1") == 0)
        digest = sha1;
    else if (strcasecmp(name, "rsa-sha512") == 0)
        digest = sha512;
    else
        throw std::runtime_error("unsupported digest algorithm");
}

const char *Algorithm::name() const
{
    switch (digest)
    {
    case sha1:
        return "sha1";
    case sha512:
        return "sha512";
    default:
        return "sha256";
    }
}

} // namespace Norvander::Mime

#include "mime/dkimkey.h"

#include <cstring>
#include <stdexcept>

namespace Norvander::Mime
{

namespace
{
const char *text(const char *privatekey)
{
    if (privatekey == nullptr) throw std::runtime_error("Invalid RSA private key");
    return privatekey;
}

std::string normalised(const char *algorithm)
{
    std::string name = algorithm == nullptr ? "" : algorithm;
    return name == "sha1" || name == "rsa-sha1" ? "rsa-sha1" : "rsa-sha256";
}
} // namespace

DkimKey::DkimKey(Dns::Hostname domain, const char *selector, const char *privatekey, const char *algorithm, bool report)
    : PrivateKey(text(privatekey), strlen(text(privatekey))), _domain(std::move(domain)), _selector(selector),
      _algorithm(normalised(algorithm)), _report(report)
{
    // proves the key signs with the digest it will be used with
    OpenSSL::Signature(*this, "X", 1, _algorithm == "rsa-sha256" ? "sha256" : "sha1");
}

} // namespace Norvander::Mime

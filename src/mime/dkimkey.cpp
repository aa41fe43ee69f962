/*
 * Builds signing keys: the algorithm name is brought to one of two forms, and a key read from text
 * must make a test signature before the object exists, while a shared key skips that test.
 */
#include "mime/dkimkey.h"

#include <cstring>
#include <stdexcept>

namespace Norvander::Mime
{

namespace
{
const char *text(const char *privatekey)
{
    // Checked here because the base class is built from the text first, and strlen on null is
    // undefined.
    if (privatekey == nullptr) throw std::runtime_error("Invalid RSA private key");
    return privatekey;
}
} // namespace

std::string DkimKey::normalised(const char *algorithm)
{
    std::string name = algorithm == nullptr ? "" : algorithm;
    return name == "sha1" || name == "rsa-sha1" ? "rsa-sha1" : "rsa-sha256";
}

void DkimKey::prove(const OpenSSL::PrivateKey &key, const std::string &algorithm)
{
    // The signature of this one byte is thrown away; only whether making it throws counts.
    OpenSSL::Signature(key, "X", 1, algorithm == "rsa-sha256" ? "sha256" : "sha1");
}

DkimKey::DkimKey(Dns::Hostname domain, const char *selector, const char *privatekey, const char *algorithm, bool report)
    : PrivateKey(text(privatekey), strlen(text(privatekey))), _domain(std::move(domain)), _selector(selector),
      _algorithm(normalised(algorithm)), _report(report)
{
    prove(*this, _algorithm);
}

DkimKey::DkimKey(Dns::Hostname domain, const char *selector, const OpenSSL::PrivateKey &proven, const char *algorithm,
                 bool report)
    : PrivateKey(proven), _domain(std::move(domain)), _selector(selector), _algorithm(normalised(algorithm)),
      _report(report)
{
}

} // namespace Norvander::Mime

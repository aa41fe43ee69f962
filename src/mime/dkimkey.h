#pragma once
#include "dns/hostname.h"
#include "openssl/publickey.h"

#include <string>

namespace Norvander::Mime
{

/// The signing key of one domain and selector; a key that exists has proven that it can sign.
class DkimKey : public OpenSSL::PrivateKey
{
public:
    /// PEM (PKCS #1 or PKCS #8) or the bare base64 body; the algorithm becomes "rsa-sha1" for "sha1" and
    /// "rsa-sha1", "rsa-sha256" for anything else. Throws OpenSSL::Exception or std::runtime_error.
    DkimKey(Dns::Hostname domain, const char *selector, const char *privatekey, const char *algorithm, bool report);
    /// Shares a key that prove() has passed for this algorithm, without reading or checking it again.
    DkimKey(Dns::Hostname domain, const char *selector, const OpenSSL::PrivateKey &proven, const char *algorithm,
            bool report);
    DkimKey(const DkimKey &other) = default;
    DkimKey &operator=(const DkimKey &) = delete;
    ~DkimKey() override = default;

    const Dns::Hostname &domain() const { return _domain; }
    const std::string &selector() const { return _selector; }
    const std::string &algorithm() const { return _algorithm; }
    bool report() const { return _report; }

    /// The algorithm a key signs with when `algorithm` is asked for.
    static std::string normalised(const char *algorithm);
    /// Throws unless the key signs with the digest of `algorithm` (normalised).
    static void prove(const OpenSSL::PrivateKey &key, const std::string &algorithm);

private:
    Dns::Hostname _domain;
    std::string _selector;
    std::string _algorithm;
    bool _report;
};

} // namespace Norvander::Mime

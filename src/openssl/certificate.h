#pragma once
/*
 * A read-only view of one X.509 certificate: a TLS peer's, or the first in a PEM
 * file, with the small views of the names, times and strings it hands out. The
 * views refer into the certificate and live as long as it. A certificate belongs
 * to one thread at a time: its two caches fill without locks.
 */
#include "openssl/openssl.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace Norvander::Dns
{
class Hostname;
class IpAddress;
} // namespace Norvander::Dns

namespace Norvander::OpenSSL
{

class Connection;
class PrivateKey;

/// An ASN.1 string (not owned) and its UTF-8 text, made on first use.
class Asn1String
{
public:
    Asn1String() = default;
    explicit Asn1String(const ASN1_STRING *string) : _string(string) {}
    Asn1String(const Asn1String &other) : _string(other._string) {}
    Asn1String(Asn1String &&other) noexcept : _string(other._string) {}
    Asn1String &operator=(const Asn1String &other);
    virtual ~Asn1String();

    /// Null when empty or when the conversion fails.
    const char *data() const;
    /// Bytes of data(); 0 then.
    size_t size() const;

private:
    void release() const;

    const ASN1_STRING *_string = nullptr;
    mutable unsigned char *_utf8 = nullptr;
    mutable size_t _size = 0;
};

class X509Name
{
public:
    /// Throws std::invalid_argument "nullptr is not allowed" for no name.
    explicit X509Name(X509_NAME *name);
    virtual ~X509Name() = default;

    /// The first entry of each attribute; empty without one.
    Asn1String common() const { return entry(13); }
    Asn1String surname() const { return entry(100); }
    Asn1String country() const { return entry(14); }
    Asn1String locality() const { return entry(15); }
    Asn1String state() const { return entry(16); }
    Asn1String organization() const { return entry(17); }
    Asn1String unit() const { return entry(18); }

    X509_NAME *name() const { return _name; }

private:
    Asn1String entry(int nid) const;

    X509_NAME *_name;
};

/// A validity time, read from its text as UTCTime (years 70 to 99 are 19xx, 00 to 69 20xx) or GeneralizedTime.
class Asn1Time
{
public:
    /// Throws std::invalid_argument "nullptr is not allowed" for no time.
    explicit Asn1Time(const ASN1_TIME *time);
    virtual ~Asn1Time() = default;

    /// Month 0 to 11, years since 1900, as UTC.
    const struct tm &time() const { return _tm; }
    time_t epoch() const { return _epoch; }

private:
    const ASN1_TIME *_time;
    struct tm _tm = {};
    time_t _epoch = 0;
};

/// One alternative name of a certificate, owned.
class GeneralName
{
public:
    explicit GeneralName(GENERAL_NAME *name);
    GeneralName(GeneralName &&other) noexcept;
    GeneralName(const GeneralName &) = delete;
    GeneralName &operator=(const GeneralName &) = delete;
    virtual ~GeneralName();

    /// GEN_DNS (2), GEN_IPADD (7) and so on.
    int type() const;
    /// The string of the entry; empty for the kinds that hold no string.
    const Asn1String &value() const { return _value; }
    /// The entry's bytes as the certificate holds them (an IP address's 4 or 16 octets); null for the other kinds.
    const ASN1_STRING *raw() const;

private:
    GENERAL_NAME *_name;
    Asn1String _value;
};

class Certificate
{
public:
    /// The peer's certificate; throws std::invalid_argument "nullptr is not allowed" without connection or peer
    /// certificate.
    explicit Certificate(const Connection *connection);
    explicit Certificate(const SSL *ssl);
    /// The first PEM certificate of a file: "failed to load certificate" (std::runtime_error) when unreadable.
    explicit Certificate(const char *filename);
    Certificate(const Certificate &) = delete;
    Certificate &operator=(const Certificate &) = delete;
    virtual ~Certificate() = default;

    const X509Name &subject() const { return _subject; }
    const X509Name &issuer() const { return _issuer; }
    const Asn1Time &notBefore() const { return _notBefore; }
    const Asn1Time &notAfter() const { return _notAfter; }
    /// 3 for a version-3 certificate.
    long version() const;
    /// OpenSSL's verification at the handshake, 0 (X509_V_OK) when it verified; 0 for a file.
    long verifyResult() const { return _verifyResult; }
    /// OpenSSL's text for verifyResult().
    const char *verifyText() const;

    /// OpenSSL's KU bits; 1 (encipherOnly) when the extension is missing.
    uint64_t keyUsage() const;
    /// The alternative names, last to first.
    const std::vector<GeneralName> &subjectAltnames() const;

    bool matches(const PrivateKey &key) const;
    /// Verified, with every bit of `bits` in keyUsage().
    bool secure(unsigned long bits) const;
    /// The DNS alternative names when there are any, else the common name (RFC 6125); a name that makes no pattern
    /// does not match.
    bool isValidFor(const Dns::Hostname &hostname) const;
    /// An address is named only by an IP alternative name of its own version and bytes, never by a common name.
    bool isValidFor(const Dns::IpAddress &address) const;
    /// isValidFor(hostname) and secure(bits): what a caller that must trust its peer asks.
    bool secure(const Dns::Hostname &hostname, unsigned long bits) const;

    bool operator==(const Certificate &other) const;
    bool selfSigned() const;

    X509 *x509() const { return _certificate.get(); }

private:
    struct Free
    {
        void operator()(X509 *certificate) const;
    };

    Certificate(X509 *certificate, long verifyResult);
    explicit Certificate(std::pair<X509 *, long> peer) : Certificate(peer.first, peer.second) {}

    std::unique_ptr<X509, Free> _certificate;
    X509Name _subject;
    X509Name _issuer;
    Asn1Time _notBefore;
    Asn1Time _notAfter;
    mutable std::vector<GeneralName> _altnames;
    mutable uint64_t _keyUsage = 0;
    long _verifyResult;
};

} // namespace Norvander::OpenSSL

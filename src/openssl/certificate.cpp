/*
 * Reads a certificate from a TLS session or a PEM file and answers questions about its names,
 * dates, key usage and fitness for a host. The public constructors go through peer() or load() to
 * the private one, which takes ownership and sets up views pointing into the certificate.
 * Alternative names and key usage are parsed on first request and cached. secure() with a host
 * name combines the name check, the key usage bits and the stored verification result.
 */
#include "openssl/certificate.h"

// For the layout of GENERAL_NAME only; every call goes through the wrappers.
#include <openssl/x509v3.h>

#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "openssl/connection.h"
#include "openssl/pattern.h"
#include "openssl/publickey.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace Norvander::OpenSSL
{

namespace
{

constexpr int typeUtcTime = 23;         // V_ASN1_UTCTIME
constexpr int typeGeneralizedTime = 24; // V_ASN1_GENERALIZEDTIME
constexpr int nidKeyUsage = 83;         // NID_key_usage
constexpr int nidSubjectAltName = 85;   // NID_subject_alt_name
constexpr int fileRead = 108;           // BIO_C_SET_FILENAME
constexpr long closeAndRead = 3;        // BIO_CLOSE | BIO_FP_READ
constexpr int generalDns = 2;           // GEN_DNS
constexpr int generalIp = 7;            // GEN_IPADD

// Returns the pointer so that the check fits inside an initialiser list or a call.
template <typename T> T *required(T *pointer)
{
    if (pointer == nullptr) throw std::invalid_argument("nullptr is not allowed");
    return pointer;
}

std::pair<X509 *, long> peer(const SSL *ssl)
{
    required(ssl);
    const long result = OpenSSL::SSL_get_verify_result(ssl);
    // SSL_get_peer_certificate hands out a reference of its own, which the Certificate built from
    // the pair frees.
    return {required(OpenSSL::SSL_get_peer_certificate(ssl)), result};
}

X509 *load(const char *filename)
{
    BIO *bio = OpenSSL::BIO_new(OpenSSL::BIO_s_file());
    if (bio == nullptr) throw std::runtime_error("failed to load certificate");
    if (OpenSSL::BIO_ctrl(bio, fileRead, closeAndRead, const_cast<char *>(filename)) <= 0)
    {
        OpenSSL::BIO_free(bio);
        OpenSSL::ERR_clear_error();
        throw std::runtime_error("failed to load certificate");
    }
    X509 *certificate = OpenSSL::PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    OpenSSL::BIO_free(bio);
    // The error queue belongs to the thread: an entry left behind could be taken for the failure
    // of a later TLS call.
    if (certificate == nullptr) OpenSSL::ERR_clear_error();
    // A file that opens but holds no PEM certificate ends here with std::invalid_argument.
    return required(certificate);
}

// The kinds of alternative name whose member is an ASN.1 string; the others hold structures.
bool holdsString(int type)
{
    return type == GEN_EMAIL || type == GEN_DNS || type == GEN_X400 || type == GEN_URI || type == GEN_IPADD;
}

} // namespace

Asn1String &Asn1String::operator=(const Asn1String &other)
{
    if (this == &other) return *this;
    release();
    // Only the ASN.1 pointer is shared; copying _utf8 as well would free the text twice.
    _string = other._string;
    return *this;
}

Asn1String::~Asn1String()
{
    release();
}

void Asn1String::release() const
{
    if (_utf8 != nullptr) OpenSSL::CRYPTO_free(_utf8);
    _utf8 = nullptr;
    _size = 0;
}

const char *Asn1String::data() const
{
    if (_string == nullptr) return nullptr;
    if (_utf8 == nullptr)
    {
        unsigned char *text = nullptr;
        const int length = OpenSSL::ASN1_STRING_to_UTF8(&text, _string);
        if (length < 0 || text == nullptr)
        {
            // A failure is not cached, so the next call converts again.
            OpenSSL::ERR_clear_error();
            return nullptr;
        }
        _utf8 = text;
        _size = static_cast<size_t>(length);
    }
    return reinterpret_cast<const char *>(_utf8);
}

size_t Asn1String::size() const
{
    // data() has to run first because it is what fills _size.
    return data() == nullptr ? 0 : _size;
}

X509Name::X509Name(X509_NAME *name) : _name(required(name)) {}

Asn1String X509Name::entry(int nid) const
{
    const int position = OpenSSL::X509_NAME_get_index_by_NID(_name, nid, -1);
    if (position < 0) return Asn1String();
    X509_NAME_ENTRY *entry = OpenSSL::X509_NAME_get_entry(_name, position);
    return entry == nullptr ? Asn1String() : Asn1String(OpenSSL::X509_NAME_ENTRY_get_data(entry));
}

Asn1Time::Asn1Time(const ASN1_TIME *time) : _time(required(time))
{
    const int type = OpenSSL::ASN1_STRING_type(_time);
    const auto *text = OpenSSL::ASN1_STRING_get0_data(_time);
    const int length = OpenSSL::ASN1_STRING_length(_time);
    // Shorter texts than their form's fixed fields, and other types, are the epoch.
    const int year = type == typeUtcTime ? 2 : type == typeGeneralizedTime ? 4 : 0;
    // Two-digit fields for month, day, hour, minute and second follow the year, hence 10 more
    // characters than its width.
    if (year == 0 || text == nullptr || length < year + 10) return;
    const auto field = [text](int position) { return (text[position] - '0') * 10 + (text[position + 1] - '0'); };
    if (year == 2)
    {
        const int yy = field(0);
        _tm.tm_year = yy <= 69 ? yy + 100 : yy;
    }
    else
        _tm.tm_year = field(0) * 100 + field(2) - 1900;
    // With a four-digit year, 20500102030405Z gives tm_year 150, month 0 from offset 4, day 2 from
    // offset 6, then 03:04:05 from offsets 8, 10 and 12.
    _tm.tm_mon = field(year) - 1;
    _tm.tm_mday = field(year + 2);
    _tm.tm_hour = field(year + 4);
    _tm.tm_min = field(year + 6);
    _tm.tm_sec = field(year + 8);
    // timegm normalises its argument and fills in the weekday, so it works on a copy and _tm keeps
    // the fields as read.
    struct tm copy = _tm;
    _epoch = timegm(&copy);
}

// d is a union of pointers, so ia5 reaches the string of each kind that holdsString() accepts.
GeneralName::GeneralName(GENERAL_NAME *name)
    : _name(name), _value(name != nullptr && holdsString(name->type) ? name->d.ia5 : nullptr)
{
}

// The string lives inside the GENERAL_NAME, which itself stays in place, so the moved _value
// remains valid; the source is left with a null name and frees nothing.
GeneralName::GeneralName(GeneralName &&other) noexcept
    : _name(std::exchange(other._name, nullptr)), _value(std::move(other._value))
{
}

GeneralName::~GeneralName()
{
    if (_name != nullptr) OpenSSL::GENERAL_NAME_free(_name);
}

const ASN1_STRING *GeneralName::raw() const
{
    return _name != nullptr && holdsString(_name->type) ? _name->d.ia5 : nullptr;
}

int GeneralName::type() const
{
    return _name == nullptr ? -1 : _name->type;
}

void Certificate::Free::operator()(X509 *certificate) const
{
    OpenSSL::X509_free(certificate);
}

// Takes ownership. _certificate is declared first, so it is freed if one of the views after it
// throws for a missing field.
Certificate::Certificate(X509 *certificate, long verifyResult)
    : _certificate(certificate), _subject(OpenSSL::X509_get_subject_name(certificate)),
      _issuer(OpenSSL::X509_get_issuer_name(certificate)), _notBefore(OpenSSL::X509_get_notBefore_(certificate)),
      _notAfter(OpenSSL::X509_get_notAfter_(certificate)), _verifyResult(verifyResult)
{
}

Certificate::Certificate(const SSL *ssl) : Certificate(peer(ssl)) {}

Certificate::Certificate(const Connection *connection) : Certificate(required(connection)->ssl()) {}

Certificate::Certificate(const char *filename) : Certificate(load(filename), 0) {}

long Certificate::version() const
{
    // The encoding counts from zero: a stored 2 means version 3.
    return OpenSSL::X509_version(_certificate.get()) + 1;
}

const char *Certificate::verifyText() const
{
    return OpenSSL::X509_verify_cert_error_string(_verifyResult);
}

uint64_t Certificate::keyUsage() const
{
    if (_keyUsage != 0) return _keyUsage;
    // 0 means not read yet; 1 is stored at once as the answer for a missing extension.
    _keyUsage = 1;
    auto *bits =
        static_cast<ASN1_BIT_STRING *>(OpenSSL::X509_get_ext_d2i(_certificate.get(), nidKeyUsage, nullptr, nullptr));
    if (bits == nullptr) return _keyUsage;
    const int length = OpenSSL::ASN1_STRING_length(bits);
    if (length > 0)
    {
        // The first octet fills the low eight bits and the second the next eight: octets 08 80
        // become 0x8008.
        const unsigned char *data = OpenSSL::ASN1_STRING_get0_data(bits);
        // All bits clear gives 0, which stays uncached.
        _keyUsage = data[0] | (length > 1 ? static_cast<uint64_t>(data[1]) << 8 : 0);
    }
    OpenSSL::ASN1_BIT_STRING_free(bits);
    return _keyUsage;
}

const std::vector<GeneralName> &Certificate::subjectAltnames() const
{
    // An empty cache can also mean a certificate without alternative names, which is then parsed
    // again at each call.
    if (!_altnames.empty()) return _altnames;
    auto *names = static_cast<OPENSSL_STACK *>(
        OpenSSL::X509_get_ext_d2i(_certificate.get(), nidSubjectAltName, nullptr, nullptr));
    if (names == nullptr) return _altnames;
    _altnames.reserve(static_cast<size_t>(OpenSSL::stack_num(names)));
    // Popping takes the last entry first: the names come out last to first.
    while (auto *name = static_cast<GENERAL_NAME *>(OpenSSL::stack_pop(names)))
        _altnames.emplace_back(name);
    // Each name now belongs to a GeneralName, so only the emptied stack is freed.
    OpenSSL::stack_free(names);
    return _altnames;
}

bool Certificate::matches(const PrivateKey &key) const
{
    const bool matching = OpenSSL::X509_check_private_key(_certificate.get(), key.key()) == 1;
    // A mismatch leaves an entry in OpenSSL's error queue, which would outlive this plain false.
    OpenSSL::ERR_clear_error();
    return matching;
}

bool Certificate::secure(unsigned long bits) const
{
    // All requested bits must be present: with keyUsage() at 0x80, asking for 0xa0 leaves 0x80 and
    // fails. A missing extension gives 1, so asking for 0x80 fails too.
    return (keyUsage() & bits) == bits && _verifyResult == 0;
}

bool Certificate::isValidFor(const Dns::Hostname &hostname) const
{
    const auto matching = [&hostname](const Asn1String &string)
    {
        const char *name = string.data();
        // A NUL inside the name would end it early: the part before it is some other host's name.
        if (name != nullptr && strlen(name) != string.size()) return false;
        try
        {
            return Pattern(name == nullptr ? "" : name).match(hostname);
        }
        catch (const std::exception &)
        {
            return false;
        }
    };
    // The DNS names when there are any, a malformed one among them included; the common name only without them.
    bool named = false;
    for (const auto &name : subjectAltnames())
    {
        if (name.type() != generalDns) continue;
        if (matching(name.value())) return true;
        // One DNS name, even one that does not match, rules out the common name below.
        named = true;
    }
    return !named && matching(_subject.common());
}

bool Certificate::isValidFor(const Dns::IpAddress &address) const
{
    for (const auto &name : subjectAltnames())
    {
        if (name.type() != generalIp) continue;
        const ASN1_STRING *bytes = name.raw();
        if (bytes == nullptr) continue;
        const int length = OpenSSL::ASN1_STRING_length(bytes);
        // Equal lengths come first: memcmp reads address.size() bytes, and a 4-octet entry must
        // not match the start of a 16-byte address.
        if (length < 0 || static_cast<size_t>(length) != address.size()) continue;
        if (std::memcmp(OpenSSL::ASN1_STRING_get0_data(bytes), address.data(), address.size()) == 0) return true;
    }
    return false;
}

bool Certificate::secure(const Dns::Hostname &hostname, unsigned long bits) const
{
    return isValidFor(hostname) && secure(bits);
}

bool Certificate::operator==(const Certificate &other) const
{
    return OpenSSL::X509_cmp(_certificate.get(), other._certificate.get()) == 0;
}

bool Certificate::selfSigned() const
{
    // Compares names only: true when the certificate gives its own subject as issuer.
    return OpenSSL::X509_NAME_cmp(_issuer.name(), _subject.name()) == 0;
}

} // namespace Norvander::OpenSSL

// The facts of a secured connection: the server's certificate and the negotiated cipher, each with the JSON that
// results and console views copy.
#include "status/security/certificate.h"
#include "dns/hostname.h"
#include "foundation/event/loop.h"
#include "foundation/toolbox/datetime.h"
#include "network/tcpsocket.h"
#include "openssl/openssl.h"
#include "status/security/cipher.h"
#include "status/security/x509name.h"

#include <openssl/x509v3.h>

#include <cmath>
#include <stdexcept>

namespace Status
{

namespace
{

// The constructor runs this in its initialiser list, so a missing socket or TLS session throws
// before the certificate is read and before the body uses the socket's loop. The null test comes
// first because ssl() may not be called on a null socket.
const Norvander::Network::TcpSocket *secured(const Norvander::Network::TcpSocket *socket)
{
    if (socket == nullptr || socket->ssl() == nullptr) throw std::invalid_argument("nullptr is not allowed");
    return socket;
}

Norvander::JSON::Value time(time_t seconds)
{
    return Norvander::JSON::Value(Norvander::Toolbox::DateTime(static_cast<double>(seconds)).sql(false));
}

// The result stays an array when no name qualifies, so readers of "altnames" need no separate case
// for a certificate without them.
Norvander::JSON::Value altnames(const Norvander::OpenSSL::Certificate &certificate)
{
    Norvander::JSON::Value names(fjson_type_array);
    for (const auto &name : certificate.subjectAltnames())
    {
        // Alternative names can also be IP addresses, mail addresses or URIs; those are left out,
        // and only DNS names are listed.
        if (name.type() != GEN_DNS) continue;
        const char *text = name.value().data();
        // The length is passed along because ASN.1 strings carry their own and need not end in a
        // null byte.
        if (text != nullptr) names.append(Norvander::JSON::Value(text, name.value().size()));
    }
    return names;
}

} // namespace

Certificate::Certificate(const Norvander::Dns::Hostname &hostname, const Norvander::Network::TcpSocket *socket)
    : _certificate(secured(socket))
{
    auto expires = static_cast<int64_t>(_certificate.notAfter().epoch());
    auto now = static_cast<int64_t>(std::floor(socket->loop()->now()));
    // The clock is rounded down to whole seconds first: an end at 1000 seen at 990.7 leaves 10. An
    // end equal to or before the current second gives 0, never a negative number.
    _remaining = expires > now ? expires - now : 0;
    const char *result = _certificate.verifyText();
    _json.set("notbefore", time(_certificate.notBefore().epoch()));
    _json.set("notafter", time(_certificate.notAfter().epoch()));
    _json.set("version", Norvander::JSON::Value(static_cast<int64_t>(_certificate.version())));
    _json.set("verified", Norvander::JSON::Value(_certificate.verifyResult() == X509_V_OK));
    _json.set("result", Norvander::JSON::Value(result));
    _json.set("keyusage", Norvander::JSON::Value(_certificate.keyUsage()));
    _json.set("self-signed", Norvander::JSON::Value(_certificate.selfSigned()));
    _json.set("subject", X509Name(_certificate.subject()));
    _json.set("issuer", X509Name(_certificate.issuer()));
    // This depends on the host name, unlike "verified", which holds only the outcome of the chain
    // check. The same certificate can therefore be recorded differently for two names.
    _json.set("secure", Norvander::JSON::Value(_certificate.secure(hostname, 0)));
    _json.set("altnames", altnames(_certificate));
}

Cipher::Cipher(const Norvander::Network::TcpSocket *socket) : _cipher(socket)
{
    // TLS 1.0 and 1.1 beat plain text, and carry what is only opportunistic; they are not the security that
    // "verified" asks for (RFC 8996), whatever suite they run
    const int protocol = socket->ssl() != nullptr ? Norvander::OpenSSL::SSL_version(socket->ssl()) : 0;
    // All three must hold. A strong suite over TLS 1.1 (0x0302) stays below tls12 (0x0303) and is
    // not secure; without a session the protocol is 0, which fails as well.
    _secure = _cipher.cipher() != nullptr && _cipher.secure() && protocol >= tls12;
    _json.set("name", Norvander::JSON::Value(_cipher.name()));
    _json.set("bits", Norvander::JSON::Value(_cipher.bits()));
    _json.set("algbits", Norvander::JSON::Value(_cipher.algorithmBits()));
    _json.set("version", Norvander::JSON::Value(_cipher.version()));
    // Only the low three bytes are kept: an id of 0x0300C02F is recorded as 0xC02F, that is 49199.
    _json.set("id", Norvander::JSON::Value(static_cast<int64_t>(_cipher.id() & 0xffffffu)));
    _json.set("secure", Norvander::JSON::Value(_secure));
}

X509Name::X509Name(const Norvander::OpenSSL::X509Name &name)
{
    // Ties a JSON key to the accessor that reads the entry and to the OpenSSL number that tells
    // whether it exists. All three must name the same attribute.
    struct Member
    {
        const char *key;
        Norvander::OpenSSL::Asn1String (Norvander::OpenSSL::X509Name::*entry)() const;
        int nid;
    };
    static const Member members[] = {
        {"common", &Norvander::OpenSSL::X509Name::common, NID_commonName},
        {"surname", &Norvander::OpenSSL::X509Name::surname, NID_surname},
        {"country", &Norvander::OpenSSL::X509Name::country, NID_countryName},
        {"locality", &Norvander::OpenSSL::X509Name::locality, NID_localityName},
        {"state", &Norvander::OpenSSL::X509Name::state, NID_stateOrProvinceName},
        {"organization", &Norvander::OpenSSL::X509Name::organization, NID_organizationName},
        {"unit", &Norvander::OpenSSL::X509Name::unit, NID_organizationalUnitName},
    };
    // Makes this value an object before the loop, so a name with none of these entries is still an
    // object.
    force(fjson_type_object);
    for (const auto &member : members)
    {
        // The search starts at -1, the beginning of the name, and a negative index means there is
        // no such entry. Its key is then left out, whereas an entry that exists without data gets
        // its key with a default value.
        if (Norvander::OpenSSL::X509_NAME_get_index_by_NID(name.name(), member.nid, -1) < 0) continue;
        Norvander::OpenSSL::Asn1String text = (name.*member.entry)();
        const char *data = text.data();
        set(member.key, data != nullptr ? Norvander::JSON::Value(data, text.size()) : Norvander::JSON::Value());
    }
}

} // namespace Status

#pragma once
#include "foundation/json/value.h"
#include "network/cipher.h"

namespace Norvander::Network
{
class TcpSocket;
}

namespace Status
{

/**
 * The cipher negotiated on one secured connection with its JSON form ("name",
 * "bits", "algbits", "version", "id", "secure"), as results record it under
 * "cipher" and the TLS memory of a pair keeps it. Built on the SMTP worker and
 * shared as a pointer to const; any thread may read it.
 */
class Cipher
{
public:
    /// From the socket's TLS session; a socket without one gives a record of no cipher.
    explicit Cipher(const Norvander::Network::TcpSocket *socket);
    Cipher(const Cipher &) = delete;
    Cipher &operator=(const Cipher &) = delete;
    virtual ~Cipher() = default;

    const Norvander::Network::Cipher &cipher() const { return _cipher; }
    const Norvander::JSON::Value &json() const { return _json; }
    /// A strong suite over TLS 1.2 or later: what the record's "secure" says and "verified" asks for.
    bool secure() const { return _secure; }

private:
    static constexpr int tls12 = 0x0303; // TLS1_2_VERSION

    Norvander::Network::Cipher _cipher;
    bool _secure = false;
    Norvander::JSON::Value _json;
};

} // namespace Status

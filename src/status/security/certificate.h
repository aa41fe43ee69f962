#pragma once
#include "foundation/json/value.h"
#include "network/certificate.h"

#include <cstdint>

namespace Norvander::Dns
{
class Hostname;
}

namespace Norvander::Network
{
class TcpSocket;
}

namespace Status
{

/**
 * The server certificate of one secured connection with its JSON form, as
 * results record it under "certificate" and the TLS memory of a pair keeps
 * it. Built once on the SMTP worker right after the handshake and shared as a
 * pointer to const; nobody changes it afterwards, so any thread may read it.
 */
class Certificate
{
public:
    /**
     * `hostname` is the name the connection was opened for; "secure" tells whether the certificate is valid
     * for it and verified. Throws std::invalid_argument "nullptr is not allowed" when the socket has no TLS
     * session or no complete server certificate.
     */
    Certificate(const Norvander::Dns::Hostname &hostname, const Norvander::Network::TcpSocket *socket);
    Certificate(const Certificate &) = delete;
    Certificate &operator=(const Certificate &) = delete;
    virtual ~Certificate() = default;

    const Norvander::Network::Certificate &certificate() const { return _certificate; }
    const Norvander::JSON::Value &json() const { return _json; }
    /// Seconds from construction until the certificate's end of validity, 0 when that has passed.
    int64_t remaining() const { return _remaining; }

private:
    Norvander::Network::Certificate _certificate;
    Norvander::JSON::Value _json;
    int64_t _remaining;
};

} // namespace Status

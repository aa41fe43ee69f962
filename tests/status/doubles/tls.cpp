// The TLS records of a connection, until the pipes land: the certificate and cipher of the socket, with empty
// JSON forms.
#include "status/certificate.h"
#include "status/cipher.h"

namespace Status
{

Certificate::Certificate(const Norvander::Dns::Hostname &, const Norvander::Network::TcpSocket *socket)
    : _certificate(socket), _remaining(0)
{
}

Cipher::Cipher(const Norvander::Network::TcpSocket *socket) : _cipher(socket) {}

} // namespace Status

#include "network/certificate.h"

#include "network/tcpsocket.h"

namespace Norvander::Network
{

Certificate::Certificate(const TcpSocket *socket) : OpenSSL::Certificate(socket->ssl()) {}

} // namespace Norvander::Network

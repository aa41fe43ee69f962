#include "network/cipher.h"

#include "network/tcpsocket.h"
#include "openssl/openssl.h"

namespace Norvander::Network
{

Cipher::Cipher(const TcpSocket *socket) : OpenSSL::SslCipher(OpenSSL::SSL_get_current_cipher(socket->ssl())) {}

} // namespace Norvander::Network

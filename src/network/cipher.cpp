#include "network/cipher.h"

#include "network/tcpsocket.h"
#include "openssl/openssl.h"

namespace Norvander::Network
{

// A plain socket has no SSL handle, which OpenSSL would dereference.
Cipher::Cipher(const TcpSocket *socket)
    : OpenSSL::SslCipher(socket->ssl() ? OpenSSL::SSL_get_current_cipher(socket->ssl()) : nullptr)
{
}

} // namespace Norvander::Network

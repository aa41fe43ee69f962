#pragma once
#include "openssl/sslcipher.h"

namespace Norvander::Network
{

class TcpSocket;

/// The cipher in use on a TLS socket; none on a plain one.
class Cipher : public OpenSSL::SslCipher
{
public:
    explicit Cipher(const TcpSocket *socket);
};

} // namespace Norvander::Network

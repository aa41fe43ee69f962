#pragma once
#include "openssl/certificate.h"

namespace Norvander::Network
{

class TcpSocket;

/// The peer's certificate of a TLS socket with the verification result.
class Certificate : public OpenSSL::Certificate
{
public:
    explicit Certificate(const TcpSocket *socket);
};

} // namespace Norvander::Network

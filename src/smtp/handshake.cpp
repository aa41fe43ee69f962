#include "smtp/handshake.h"

#include <string>

namespace Net
{

void HandshakeHandler::onCompleted(Norvander::Network::SocksHandshake *handshake,
                                   const Norvander::Network::SocksReply &reply)
{
    (void)reply;
    delete handshake;
    onCompleted();
}

void HandshakeHandler::onFailed(Norvander::Network::SocksHandshake *handshake)
{
    // The reason lives in the handshake, which must go before the handler may destroy itself.
    std::string description = handshake->error() != nullptr ? handshake->error() : "";
    delete handshake;
    onFailed(description.c_str());
}

void HandshakeHandler::onCompleted(Norvander::Network::HttpProxyHandshake *handshake,
                                   const Norvander::Network::HttpProxyReply &reply)
{
    (void)reply;
    delete handshake;
    onCompleted();
}

void HandshakeHandler::onFailed(Norvander::Network::HttpProxyHandshake *handshake)
{
    std::string description = handshake->error() != nullptr ? handshake->error() : "";
    delete handshake;
    onFailed(description.c_str());
}

} // namespace Net

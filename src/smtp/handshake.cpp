/*
 * Ends a proxy handshake for the derived handler: the finished handshake object is deleted first,
 * then the matching plain callback runs as the last step, because it may destroy this handler.
 */
#include "smtp/handshake.h"

#include <string>

namespace Net
{

namespace
{
/// The reason lives in the handshake, which must go before the handler may destroy itself.
template <typename Handshake> std::string finish(Handshake *handshake)
{
    std::string description = handshake->error() != nullptr ? handshake->error() : "";
    delete handshake;
    return description;
}
} // namespace

void HandshakeHandler::onCompleted(Norvander::Network::SocksHandshake *handshake,
                                   const Norvander::Network::SocksReply &)
{
    delete handshake;
    onCompleted();
}

void HandshakeHandler::onFailed(Norvander::Network::SocksHandshake *handshake)
{
    // The returned string is a temporary that lives until onFailed returns, so the pointer holds
    // for the whole call.
    onFailed(finish(handshake).c_str());
}

void HandshakeHandler::onCompleted(Norvander::Network::HttpProxyHandshake *handshake,
                                   const Norvander::Network::HttpProxyReply &)
{
    delete handshake;
    onCompleted();
}

void HandshakeHandler::onFailed(Norvander::Network::HttpProxyHandshake *handshake)
{
    onFailed(finish(handshake).c_str());
}

} // namespace Net

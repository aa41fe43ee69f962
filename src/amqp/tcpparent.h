#pragma once
#include <cstdint>

typedef struct ssl_st SSL;

namespace AMQP
{

class Buffer;
class TcpState;

/// How a transport state reports to the connection that owns it.
class TcpParent
{
public:
    virtual ~TcpParent() = default;
    virtual void onConnected(TcpState *state) = 0;
    virtual bool onSecuring(TcpState *state, SSL *ssl) = 0;
    virtual bool onSecured(TcpState *state, const SSL *ssl) = 0;
    /// Octets the connection consumed from `buffer`.
    virtual uint64_t onReceived(TcpState *state, const Buffer &buffer) = 0;
    virtual void onIdle(TcpState *state, int fd, int flags) = 0;
    /// `connected` true: a socket is still open, and its closing reports the loss and the detachment.
    virtual void onError(TcpState *state, const char *message, bool connected) = 0;
    virtual void onLost(TcpState *state) = 0;
    /// Octets the connection needs in its input buffer before it can parse.
    virtual uint32_t expected() = 0;
};

} // namespace AMQP

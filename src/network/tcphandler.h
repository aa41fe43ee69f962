#pragma once

namespace Norvander::Network
{

class TcpSocket;
class Buffer;

/**
 * Receiver of every event of one TcpSocket, called on the socket's loop thread.
 * When onFailure, onTimeout, onClosed or onLost runs, the socket is already
 * idle (descriptor closed, watcher gone), and the handler may destroy it.
 */
class TcpHandler
{
public:
    /// An asynchronous connect failed (any error other than a time-out).
    virtual void onFailure(TcpSocket *socket) { (void)socket; }
    /// The connect did not complete in time, or failed with ETIMEDOUT.
    virtual void onTimeout(TcpSocket *socket) { (void)socket; }
    virtual void onConnected(TcpSocket *socket) { (void)socket; }
    /// The connection ended after a local close() (also a close while connecting).
    virtual void onClosed(TcpSocket *socket) { (void)socket; }
    /// The connection ended without a local close().
    virtual void onLost(TcpSocket *socket) { (void)socket; }
    /// The TLS handshake completed.
    virtual void onSecured(TcpSocket *socket) { (void)socket; }
    /// New bytes are in `buffer`; consume what is used with shrink(), the rest stays.
    virtual void onData(TcpSocket *socket, Buffer *buffer)
    {
        (void)socket;
        (void)buffer;
    }
    /// Plain: each time the output drained, and after wait(). TLS: only after wait().
    virtual void onWritable(TcpSocket *socket) { (void)socket; }
    /// A listening socket has a connection to accept.
    virtual void onConnect(TcpSocket *socket) { (void)socket; }
    /// The socket object was move-constructed; `from` is the emptied old one.
    virtual void onMoved(TcpSocket *from, TcpSocket *to)
    {
        (void)from;
        (void)to;
    }
    virtual ~TcpHandler() = default;
};

} // namespace Norvander::Network

#pragma once
#include <cstdint>

typedef struct ssl_st SSL;

namespace AMQP
{

class Table;
class TcpConnection;

/**
 * What a TcpConnection reports to its owner, on the thread of the loop that drives it. Every callback may
 * destroy the connection, except `monitor`; the connection then stops without touching itself again.
 * The owner destroys a connection only after `onDetached` (or before the handler goes).
 */
class TcpHandler
{
public:
    virtual ~TcpHandler() = default;
    /// Once, at the end of the connection's constructor.
    virtual void onAttached(TcpConnection *) {}
    /// The TCP connection to one of the broker's addresses is up (TLS, when asked for, follows).
    virtual void onConnected(TcpConnection *) {}
    /// TLS only, before the handshake: the owner may load certificates, ciphers or a trust store into
    /// `ssl`; false aborts the connection. The expected host name is already set on `ssl`.
    virtual bool onSecuring(TcpConnection *, SSL *ssl)
    {
        (void)ssl;
        return true;
    }
    /// TLS only, after the handshake: whether to accept the peer. The default accepts only a broker whose
    /// certificate chain verified against the trust store and whose name matches the address's host;
    /// an owner that trusts brokers some other way overrides it.
    virtual bool onSecured(TcpConnection *, const SSL *ssl);
    virtual void onProperties(TcpConnection *, const Table &server, Table &client)
    {
        (void)server;
        (void)client;
    }
    /// The broker's proposed heartbeat interval in seconds; answers the interval to use.
    virtual uint16_t onNegotiate(TcpConnection *, uint16_t interval) { return interval; }
    virtual void onReady(TcpConnection *) {}
    virtual void onHeartbeat(TcpConnection *) {}
    /// The connection failed; channels and pending operations have already seen the same text.
    virtual void onError(TcpConnection *, const char *message) { (void)message; }
    /// The closing handshake completed.
    virtual void onClosed(TcpConnection *) {}
    virtual void onBlocked(TcpConnection *, const char *reason) { (void)reason; }
    virtual void onUnblocked(TcpConnection *) {}
    /// A socket that was connected has been closed.
    virtual void onLost(TcpConnection *) {}
    /// The connection watches no descriptor any more and makes no further calls unless used again.
    virtual void onDetached(TcpConnection *) {}
    /// Watch `fd` for the bits in `flags` (readable, writable) and call the connection's `process`
    /// when it is ready; flags 0 stops watching `fd`. Must not destroy the connection.
    virtual void monitor(TcpConnection *connection, int fd, int flags) = 0;
};

} // namespace AMQP

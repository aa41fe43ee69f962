#pragma once
#include "amqp/connectionorder.h"
#include "amqp/pipe.h"
#include "amqp/tcpextstate.h"
#include "amqp/tcpoutbuffer.h"
#include <memory>
#include <string>

namespace AMQP
{

/**
 * Resolves the broker's name and connects on a thread of its own, which wakes the loop through a pipe.
 * The thread shares only a record held by both sides and is never joined by the connection: a connection
 * destroyed while the thread still works leaves the record to the thread, which closes whatever socket it made.
 * The pipe is the state's own, closed on the loop's thread after the loop stopped watching it.
 */
class TcpResolver : public TcpExtState
{
public:
    struct Shared;

private:
    std::string _hostname;
    bool _secure;
    TcpOutBuffer _out;
    Pipe _pipe;
    std::shared_ptr<Shared> _shared;

    TcpState *proceed(const Monitor &monitor);

public:
    /// Throws std::runtime_error when no pipe can be made.
    TcpResolver(TcpParent *parent, const std::string &hostname, uint16_t port, bool secure, int timeout,
                const ConnectionOrder &order);
    ~TcpResolver() override;

    std::size_t queued() const override { return _out.size(); }
    TcpState *process(const Monitor &monitor, int fd, int flags) override;
    void send(const char *data, std::size_t size) override { _out.add(data, size); }
};

} // namespace AMQP

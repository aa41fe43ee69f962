#pragma once
#include "amqp/monitor.h"
#include "amqp/tcpparent.h"
#include <cstddef>

namespace AMQP
{

/**
 * One state of the transport. `process` returns the state that follows: itself, a new state that the
 * connection installs (and then destroys this one), or null when there is nothing to install because the
 * connection, or this state, was destroyed by a callback. A state is itself watchable so that it can
 * tell whether a callback replaced it.
 */
class TcpState : public Watchable
{
protected:
    TcpParent *_parent;

public:
    explicit TcpState(TcpParent *parent) : _parent(parent) {}
    explicit TcpState(const TcpState *state) : _parent(state->_parent) {}
    ~TcpState() override = default;

    virtual int fileno() const { return -1; }
    /// Octets waiting to be sent.
    virtual std::size_t queued() const { return 0; }
    virtual bool closed() const { return false; }
    virtual TcpState *process(const Monitor &monitor, int fd, int flags)
    {
        (void)monitor;
        (void)fd;
        (void)flags;
        return this;
    }
    virtual void send(const char *data, std::size_t size)
    {
        (void)data;
        (void)size;
    }
    virtual void close() {}
    virtual void maxframe(std::size_t size) { (void)size; }
};

} // namespace AMQP

#pragma once
#include "amqp/tcphandler.h"
#include <ev.h>
#include <list>
#include <memory>

namespace AMQP
{

/**
 * The TcpHandler that ties connections to one libev loop: I/O watchers for the descriptors the
 * connections name, and one timer per connection that bounds its set-up to 60 seconds, sends heartbeats
 * every max(t/2, 1) seconds and closes a connection from which nothing arrived for 1.5 t seconds (what waits
 * unread because the loop ran late counts as arrived). The timer does not keep the loop alive; the I/O watchers do.
 *
 * Owners derive from it for the other callbacks and leave `monitor`, `onNegotiate` and `onDetached` alone
 * (an override must call these). Everything runs on the loop's thread; a connection must not be destroyed
 * while it still has watchers here, that is, before `onDetached` (or destroy the handler first).
 */
class LibEvHandler : public TcpHandler
{
public:
    class Wrapper;

private:
    struct ev_loop *_loop;
    std::list<std::unique_ptr<Wrapper>> _wrappers;
    int _priority;

    Wrapper *find(TcpConnection *connection);
    Wrapper *lookup(TcpConnection *connection);

public:
    LibEvHandler(struct ev_loop *loop, int priority = 0);
    LibEvHandler(const LibEvHandler &) = delete;
    LibEvHandler &operator=(const LibEvHandler &) = delete;
    ~LibEvHandler() override;

    void monitor(TcpConnection *connection, int fd, int flags) override;
    /// Accepts the broker's proposal and starts the heartbeat timing with it.
    uint16_t onNegotiate(TcpConnection *connection, uint16_t interval) override;
    void onDetached(TcpConnection *connection) override;

    struct ev_loop *loop() const { return _loop; }
};

} // namespace AMQP

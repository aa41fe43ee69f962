#pragma once
#include "browse/idle.h"
#include "browse/task.h"
#include "dns/hostname.h"
#include "dns/resolver/handler.h"
#include "dns/resolver/ip.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <deque>
#include <vector>

namespace DNS
{
class Context;
}

namespace Norvander::Browse
{

class Context;

/// The requests towards one host name: its addresses, its waiting requests and its idle connections.
class Queue : public DNS::Handler, public Idle::Handler, public Task::Parent, private Event::TimerHandler
{
public:
    /// Starts the lookups unless the host is an address literal.
    Queue(Context *parent, const Dns::Hostname &host, DNS::Context &resolver, double idleKeep, double timeout);
    Queue(const Queue &) = delete;
    Queue &operator=(const Queue &) = delete;
    virtual ~Queue();

    /// The abort handle, or null for a queue that cannot take requests.
    Operation *add(uint16_t port, bool secure, size_t limit, Browse::Handler *handler, bool verified);
    /// The context is going: waiting requests fail, idle connections close.
    void orphan();

    bool alive() const { return _parent != nullptr && (_lookups > 0 || !_addresses.empty()); }
    const Dns::Hostname &host() const { return _host; }
    size_t inUse() const { return _inUse; }
    size_t waiting() const { return _waiting.size(); }
    size_t idle() const { return _idle.connections().size(); }
    const std::vector<DNS::Ip> &addresses() const { return _addresses; }

private:
    void onResolved(const DNS::Operation *operation, const DNS::Response &response) override;
    void onFailure(const DNS::Operation *operation, int rcode) override;
    void onEmpty(Idle *idle) override;
    void onAborted(Task *task, size_t index) override;
    void onFailed(Task *task, size_t index, const char *message) override;
    bool onReusable(Task *task, Connection *connection) override;
    void onDisconnected(Task *task) override;

    /// Whether the first waiting task may start now.
    bool startable() const;
    /// Starts waiting tasks within their limits; whether any was started.
    bool start();
    /// Starts waiting tasks from the next loop pass, when one may start; otherwise checks whether the queue is done.
    void proceed();
    /// Deletes the queue when nothing is left in it; whether it did.
    bool check();
    /// The start that proceed() put off to this loop pass.
    void onExpired() override;
    void failAll(const char *message);

    Context *_parent;
    Dns::Hostname _host;
    std::vector<DNS::Ip> _addresses;
    std::deque<Task *> _waiting;
    size_t _inUse = 0;
    Idle _idle;
    double _idleKeep;
    double _timeout;
    size_t _lookups = 0;
    /// Runs start() on the next loop pass.
    Event::TimerWatcher _starting;
};

} // namespace Norvander::Browse

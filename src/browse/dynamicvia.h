/*
 * Declares a proxy endpoint that is its own timer and resolver handler, so both kinds of callback
 * work on the same round state.
 */
#pragma once
#include "browse/proxy.h"
#include "dns/resolver/handler.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"

#include <set>

namespace DNS
{
class Context;
class Operation;
} // namespace DNS

namespace Norvander::Browse
{

/// The proxy endpoint of a client context: re-resolved within the answers' time to live.
class DynamicVia : public Via, public DNS::Handler, public Event::TimerHandler
{
public:
    DynamicVia(const Proxy &proxy, Event::Loop *loop, DNS::Context *resolver);
    DynamicVia(const DynamicVia &) = delete;
    DynamicVia &operator=(const DynamicVia &) = delete;
    ~DynamicVia() override;

private:
    void onExpired() override;
    void onResolved(const DNS::Operation *operation, const DNS::Response &response) override;
    void onFailure(const DNS::Operation *operation, int rcode) override;
    void finish();

    Event::Loop *_loop;
    DNS::Context *_resolver;
    Event::TimerWatcher _timer;
    // Queries still unanswered; a round ends when this becomes empty.
    std::set<DNS::Operation *> _operations;
    // Results of the current round only, cleared when the next one starts.
    DNS::Ip _v4;
    DNS::Ip _v6;
    // Smallest lifetime used in this round, in seconds, starting from 3600.
    int64_t _ttl = 3600;
};

} // namespace Norvander::Browse

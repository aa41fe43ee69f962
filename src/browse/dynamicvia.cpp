/*
 * Keeps a proxy's address current. Unless queries are still pending, a timer expiry starts a round
 * that takes a literal address as it is or queries for IPv4 and IPv6. Answers and failures both
 * remove their query from _operations, and the one that empties the set calls finish(), which
 * picks the address and arms the timer for the next round.
 */
#include "browse/dynamicvia.h"

#include "dns/resolver/context.h"
#include "dns/resolver/message.h"
#include "dns/resolver/operation.h"
#include "dns/resolver/record.h"
#include "foundation/event/loop.h"

#include <ev.h>

namespace Norvander::Browse
{

DynamicVia::DynamicVia(const Proxy &proxy, Event::Loop *loop, DNS::Context *resolver)
    : Via(proxy), _loop(loop), _resolver(resolver), _timer(loop, 0.0, 10.0, this)
{
    // the refresh must not keep an otherwise finished loop running
    ev_unref(_loop->loop());
}

DynamicVia::~DynamicVia()
{
    // Iterates over a copy, since an erase from _operations during cancel() would invalidate the
    // iterator.
    for (DNS::Operation *operation : std::set<DNS::Operation *>(_operations))
        operation->cancel();
    if (_timer.loop() == nullptr) return;
    // Balances the ev_unref made after the timer was started; libev wants the reference back
    // before the stop.
    ev_ref(_loop->loop());
    _timer.stop();
}

void DynamicVia::onExpired()
{
    // The timer repeats while answers are outstanding, and a new round would reset the results
    // being collected.
    if (!_operations.empty()) return;
    _ttl = 3600;
    _v4 = DNS::Ip();
    _v6 = DNS::Ip();
    try
    {
        DNS::Ip literal(host().c_str());
        (literal.version() == 4 ? _v4 : _v6) = literal;
        return finish();
    }
    catch (const std::exception &)
    {
        // a name: looked up below
    }
    for (int type : {1, 28})
        if (DNS::Operation *operation = _resolver->query(host().c_str(), type, _resolver->bits(), this))
            _operations.insert(operation);
    if (_operations.empty()) finish();
}

void DynamicVia::onResolved(const DNS::Operation *operation, const DNS::Response &response)
{
    _operations.erase(const_cast<DNS::Operation *>(operation));
    size_t count = response.records(ns_s_an);
    try
    {
        for (size_t i = 0; i < count; ++i)
        {
            DNS::Record record(response, ns_s_an, static_cast<int>(i));
            if (record.type() == 1 && record.size() >= 4)
                _v4 = DNS::Ip(record);
            else if (record.type() == 28 && record.size() >= 16)
                _v6 = DNS::Ip(record);
            else
                continue;
            // Skipped records, such as a CNAME, do not count: used lifetimes of 300 and 120 leave
            // 120.
            if (record.ttl() < _ttl) _ttl = record.ttl();
        }
    }
    catch (const std::exception &)
    {
        // the records before the bad one count
    }
    if (_operations.empty()) finish();
}

void DynamicVia::onFailure(const DNS::Operation *operation, int rcode)
{
    (void)rcode;
    _operations.erase(const_cast<DNS::Operation *>(operation));
    if (_operations.empty()) finish();
}

static bool specified(const DNS::Ip &ip)
{
    for (size_t i = 0; i < ip.size(); ++i)
        if (ip.data()[i] != 0) return true;
    return false;
}

// Prefers IPv4; when neither address is specified, the previous _address stays in use.
void DynamicVia::finish()
{
    if (specified(_v4))
        _address = _v4;
    else if (specified(_v6))
        _address = _v6;
    // A lifetime of 5 waits 10 seconds, one of 120 waits 120.
    double delay = _ttl > 10 ? static_cast<double>(_ttl) : 10.0;
    if (_timer.loop() != nullptr)
    {
        ev_ref(_loop->loop());
        _timer.stop();
    }
    _timer.set(delay, delay);
    _timer.start(_loop->loop());
    ev_unref(_loop->loop());
}

} // namespace Norvander::Browse

/*
 * Wraps each lookup's handler in a tracker whose constructor and destructor keep the counters, so
 * every way a lookup can end is counted by the same code. The public lookups share one helper,
 * which makes the tracker and hands it to the resolver in place of the caller's handler. An answer
 * or failure then passes through the tracker to the real handler, unless that was forgotten, and
 * the tracker deletes itself.
 */
#include "status/counters/counteddns.h"

#include "dns/hostname.h"
#include "dns/ipaddresses.h"
#include "dns/mxrecords.h"
#include "dns/resolver.h"

#include <utility>

namespace Status
{

CountedDns::Tracked::Tracked(CountedDns *dns, Norvander::Dns::Handler *handler) : _dns(dns), _handler(handler)
{
    _dns->_started.increment();
    ++_dns->_active;
    _dns->_tracked.insert(this);
}

CountedDns::Tracked::~Tracked()
{
    _dns->_completed.increment();
    --_dns->_active;
    _dns->_tracked.erase(this);
}

void CountedDns::Tracked::onResolved(const char *name, Norvander::Dns::MxRecords &&records)
{
    // This lookup still counts as in flight while the handler runs: if the handler starts another,
    // the active count goes from 1 to 2, and the delete below brings it back to 1.
    if (_handler != nullptr) _handler->onResolved(name, std::move(records));
    delete this;
}

void CountedDns::Tracked::onResolved(const char *name, Norvander::Dns::IpAddresses &&addresses)
{
    if (_handler != nullptr) _handler->onResolved(name, std::move(addresses));
    delete this;
}

void CountedDns::Tracked::onResolved(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname &&hostname)
{
    if (_handler != nullptr) _handler->onResolved(address, std::move(hostname));
    delete this;
}

void CountedDns::Tracked::onError(const char *name, Norvander::Dns::Error error, const char *message)
{
    if (_handler != nullptr) _handler->onError(name, error, message);
    delete this;
}

void CountedDns::Tracked::onError(const Norvander::Dns::IpAddress &address, Norvander::Dns::Error error,
                                  const char *message)
{
    if (_handler != nullptr) _handler->onError(address, error, message);
    delete this;
}

CountedDns::CountedDns(Norvander::Event::Loop *loop, Norvander::Dns::Resolver *resolver, const DNS::Bits &bits)
    : _started(loop), _completed(loop), _resolver(resolver), _bits(bits)
{
}

CountedDns::~CountedDns()
{
    // A tracker takes itself out of the set.
    while (!_tracked.empty())
        delete *_tracked.begin();
}

namespace
{

/// Starts the lookup with a new tracker; a lookup that cannot start takes its tracker with it.
template <typename Start>
CountedDns::Tracked *counted(CountedDns *dns, Norvander::Dns::Handler *handler, const Start &start)
{
    auto *tracked = new CountedDns::Tracked(dns, handler);
    try
    {
        start(tracked);
    }
    catch (...)
    {
        // The destructor counts the lookup as completed too, so a failed start raises both rings
        // by one and leaves the active count as it was.
        delete tracked;
        throw;
    }
    return tracked;
}

} // namespace

CountedDns::Tracked *CountedDns::mxrecords(const char *name, Norvander::Dns::Handler *handler)
{
    // Capturing by reference is enough, because `counted` calls the lambda before it returns.
    return counted(this, handler, [&](Tracked *tracked) { _resolver->mxrecords(name, _bits, tracked); });
}

CountedDns::Tracked *CountedDns::ips(const char *name, int version, Norvander::Dns::Handler *handler)
{
    return counted(this, handler, [&](Tracked *tracked) { _resolver->ips(name, version, _bits, tracked); });
}

CountedDns::Tracked *CountedDns::hostname(const Norvander::Dns::IpAddress &address, Norvander::Dns::Handler *handler)
{
    return counted(this, handler, [&](Tracked *tracked) { _resolver->hostname(address, _bits, tracked); });
}

} // namespace Status

/*
 * Drives one lookup from its first datagram to its one final callback. delay tells how long to
 * wait before execute, which sends the next datagram or times the lookup out, while answers come
 * in through onReceived. A truncated answer moves the lookup to TCP and is kept as the fallback if
 * the connections fail. Each ending clears _handler and drops the subscriptions before it calls
 * the handler, because that call may destroy this object.
 */
#include "dns/resolver/remotelookup.h"

#include "dns/resolver/core.h"
#include "dns/resolver/fakeresponse.h"
#include "dns/resolver/handler.h"
#include "dns/resolver/now.h"
#include "dns/resolver/record.h"
#include "dns/resolver/tcp.h"

#include <algorithm>
#include <cstdlib>

namespace DNS
{

RemoteLookup::RemoteLookup(Core *core, const std::shared_ptr<Config> &config, Handler *handler, const char *name,
                           int type, const Bits &bits)
    : Lookup(core, config, handler, name, type, bits), _offset(rand())
{
}

RemoteLookup::~RemoteLookup()
{
    unsubscribe();
}

bool RemoteLookup::exhausted() const
{
    if (_handler == nullptr) return false;
    // Once TCP has started no more datagrams are sent, whatever number of attempts is left.
    if (_connections > 0) return true;
    return _sends >= _config->attempts();
}

double RemoteLookup::delay(double now) const
{
    if (_sends == 0 || _handler == nullptr) return 0;
    // With an interval of 2 and a timeout of 5, a datagram sent at 100 is followed by the next at
    // 102; after the last one the lookup ends at 105.
    double until = _lastSend + (exhausted() ? _config->timeout() : _config->interval());
    return std::max(0.0, until - now);
}

bool RemoteLookup::execute(double now)
{
    if (exhausted() && now > _lastSend + _config->timeout()) return timeout();
    if (_sends >= _config->attempts() || _connections > 0) return false;
    size_t servers = _config->nameservers();
    if (servers == 0) return timeout();
    // With 3 servers and an offset of 5, rotation sends to servers 2, 0, 1; without it the order
    // is 0, 1, 2.
    size_t index = _config->rotate() ? (_sends + size_t(_offset)) % servers : _sends % servers;
    const Ip &server = _config->nameserver(index);
    Inbound *inbound = _core->datagram(server, _query);
    // The attempt counts even when datagram returns null, so the lookup still moves on to the next
    // server and reaches its timeout.
    ++_sends;
    _lastSend = now;
    if (inbound == nullptr) return false;
    inbound->subscribe(this, server, _query.id());
    _subscriptions.emplace(inbound, server);
    return false;
}

void RemoteLookup::unsubscribe()
{
    // Both members are emptied before the calls go out, so a nested unsubscribe finds nothing left
    // to do.
    if (Connecting *connecting = std::exchange(_connecting, nullptr)) connecting->unsubscribe(this);
    auto subscriptions = std::move(_subscriptions);
    _subscriptions.clear();
    for (auto &[inbound, server] : subscriptions)
        inbound->unsubscribe(this, server, _query.id());
}

void RemoteLookup::cleanup()
{
    _handler = nullptr;
    unsubscribe();
}

bool RemoteLookup::timeout()
{
    Handler *handler = _handler;
    cleanup();
    handler->onTimeout(this);
    return true;
}

void RemoteLookup::cancel()
{
    if (_handler == nullptr) return;
    _core->cancel(this);
    Handler *handler = _handler;
    cleanup();
    handler->onCancelled(this);
}

bool RemoteLookup::report(const Response &response)
{
    if (_handler == nullptr) return false;
    Handler *handler = _handler;
    cleanup();
    // A name that the hosts file lists exists, even when the servers do not know
    // it: NXDOMAIN becomes an empty NOERROR answer to our own question.
    if (response.rcode() == 3 && response.questions() > 0)
    {
        // If the question cannot be parsed, the server's own response is reported below.
        try
        {
            if (_config->exists(Question(response, 0).name()))
            {
                Request request(_query);
                FakeResponse fake(request, Question(request, 0));
                Response synthesized(fake.data(), fake.size());
                handler->onReceived(this, synthesized);
                return true;
            }
        }
        catch (const std::runtime_error &)
        {
        }
    }
    // Nothing of this object is touched after the callback: it may have destroyed the core and us.
    handler->onReceived(this, response);
    return true;
}

// Falls back to the truncated answer when TCP gives up, so the handler still gets the records that
// fitted in the datagram.
bool RemoteLookup::reportTruncated()
{
    // Moved out first: the answer must outlive a callback that destroys us.
    std::unique_ptr<Response> kept = std::move(_truncated);
    if (kept == nullptr)
    {
        Handler *handler = _handler;
        if (handler == nullptr) return false;
        cleanup();
        handler->onFailure(this, 2);
        return true;
    }
    return report(*kept);
}

bool RemoteLookup::onReceived(const Ip &server, const Response &response)
{
    // Returning false for a response that does not match leaves the lookup waiting for the right
    // one.
    if (_handler == nullptr || !_query.matches(response)) return false;
    // A truncated flag on an answer that came over TCP is ignored and the answer reported as it
    // is.
    if (response.truncated() && response.rcode() == 0 && _connections == 0)
    {
        // Servers asked earlier could still answer; without this their datagrams could end the
        // lookup while TCP is being set up.
        unsubscribe();
        if (Connecting *connecting = _core->connect(server, this))
        {
            _connecting = connecting;
            _connections = 1;
            _truncated = std::make_unique<Response>(response);
            // The lookup now counts as exhausted, so the full timeout starts again from here.
            _lastSend = Now();
            _core->postpone(this);
            return false;
        }
    }
    return report(response);
}

bool RemoteLookup::onConnected(const Ip &server, Tcp *tcp)
{
    _connecting = nullptr;
    if (_handler == nullptr) return false;
    if (Inbound *inbound = tcp->send(_query))
    {
        inbound->subscribe(this, server, _query.id());
        _subscriptions.emplace(inbound, server);
        return false;
    }
    // A connection that cannot take the query is handled like a lost one and replaced.
    return onLost(server);
}

bool RemoteLookup::onLost(const Ip &server)
{
    // On TCP the only subscription is the connection that was lost, and that one
    // already dropped it.
    _subscriptions.clear();
    if (_handler == nullptr) return false;
    // The first connection counts as 1, so losses are made good until the count is 11; the next
    // loss reports the kept answer. Reconnecting does not move the deadline, as _lastSend stays
    // unchanged.
    if (_connections > 10) return reportTruncated();
    if (Connecting *connecting = _core->connect(server, this))
    {
        _connecting = connecting;
        ++_connections;
        return false;
    }
    return reportTruncated();
}

bool RemoteLookup::onFailure(const Ip &)
{
    _connecting = nullptr;
    return reportTruncated();
}

} // namespace DNS

#pragma once
#include <string>

namespace Config
{

class Proxy;

/// The message store: its key-value address (empty: none), connections, time-outs, lifetime and what is stored.
class Storage
{
public:
    /// Refuses a policy other than "all", "in", "out" and "none".
    explicit Storage(const Proxy &proxy);
    virtual ~Storage() = default;

    const std::string &address() const { return _address; }
    long threads() const { return _threads; }
    /// Seconds.
    long timeout() const { return _timeout; }
    long reschedule() const { return _reschedule; }
    long ttl() const { return _ttl; }
    bool storeOutgoing() const { return _outgoing; }
    bool storeIncoming() const { return _incoming; }

private:
    std::string _address;
    long _threads, _timeout, _reschedule, _ttl;
    bool _outgoing = false, _incoming = false;
};

} // namespace Config

#pragma once
#include "dns/resolver/ip.h"

#include <cstdint>
#include <set>
#include <vector>

namespace DNS
{

class Processor;

/// A socket on which answers arrive, with the lookups that wait on it.
class Inbound
{
public:
    struct Subscription
    {
        uint16_t id;
        Ip server;
        Processor *processor;
        bool operator<(const Subscription &other) const;
    };

    virtual ~Inbound() = default;
    /// Called when the last subscription left.
    virtual void reset() = 0;

    void subscribe(Processor *processor, const Ip &server, uint16_t id);
    void unsubscribe(Processor *processor, const Ip &server, uint16_t id);
    size_t subscribers() const { return _subscriptions.size(); }

protected:
    /// The processors waiting for this identifier from this server, in order.
    std::vector<Processor *> waiting(uint16_t id, const Ip &server) const;
    bool subscribed(Processor *processor, const Ip &server, uint16_t id) const;
    /// The processor when exactly one waits for this identifier from this server, else null.
    Processor *single(uint16_t id, const Ip &server) const;

    std::set<Subscription> _subscriptions;
};

} // namespace DNS

#pragma once
#include "dns/ipaddress.h"
#include "status/counters/watchable.h"
#include "status/domains/ip.h"

#include <cstddef>
#include <functional>
#include <map>

namespace Local
{
class Pauses;
}

namespace Status
{

class DomainRoot;

/**
 * All remote receiving addresses of the delivery state, owned by the root, in address order (version, then
 * bytes). An `Ip` is made on first use and removed by the bounded cleanup once nothing uses it; it never moves
 * while it exists. As a watcher it forwards to every IP. Main loop only.
 */
class Ips : public ExtWatcher
{
public:
    explicit Ips(DomainRoot *root);
    Ips(const Ips &) = delete;
    Ips &operator=(const Ips &) = delete;
    ~Ips() override;

    void notify(const Events::Message &message) const override;
    void notify(const Tag &tag, const Events::Message &message) const override;
    bool monitored(bool tagged) const override;

    /// The object of the address, made (and its reverse lookup started) on first use; never null.
    Ip *get(const Norvander::Dns::IpAddress &address);
    /// Examines at most `max` IPs from where the previous step stopped; returns the number removed.
    size_t cleanup(unsigned long max);
    /// New pauses to every IP, in address order.
    void refresh(const Local::Pauses &pauses);
    /// Every IP sends its pauses to a newly connected monitor (all, or the untagged ones and those of the tag).
    void catchup(const Watcher *watcher) const;
    void catchup(const Watcher *watcher, const Tag &tag) const;

    /// Calls the function for every IP in address order; returns the number of IPs.
    size_t operator()(const std::function<void(Ip &ip)> &callback);
    size_t operator()(const std::function<void(const Ip &ip)> &callback) const;
    size_t size() const { return _ips.size(); }

private:
    DomainRoot *_root;
    std::map<Norvander::Dns::IpAddress, Ip> _ips;
    /// Where the next cleanup step continues; the end of the map means its start.
    std::map<Norvander::Dns::IpAddress, Ip>::iterator _position = _ips.end();
};

} // namespace Status

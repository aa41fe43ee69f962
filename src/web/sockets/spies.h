#pragma once
/*
 * The console's spies (spy.h) attached to one SMTP connection. Each session owns one list and uses it on its own
 * thread only, so the list itself needs no lock. Without spies in the pool's registry `update` reads one atomic
 * counter and takes no lock, and an empty list costs the session a test per event: nobody watching costs nothing.
 */
#include "dns/ipaddress.h"

#include <vector>

namespace Events
{
class Message;
}

namespace Status
{
class DomainGroup;
class Tags;
} // namespace Status

namespace Web
{

class Pool;
class Spy;

class Spies
{
public:
    Spies() = default;
    Spies(const Spies &) = delete;
    Spies &operator=(const Spies &) = delete;
    /// Every attached spy leaves.
    virtual ~Spies();

    /// Incoming: attaches every free spy for which `Spy::matchin` holds.
    void update(Pool &pool, double now, const Norvander::Dns::IpAddress &sender,
                const Norvander::Dns::IpAddress &receiver);
    /// Outgoing: the same with `Spy::matchout`.
    void update(Pool &pool, double now, const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote,
                const Status::DomainGroup *group, const Status::Tags &tags, bool reused);

    /// To every attached spy.
    void send(const Events::Message &message);
    /// To those that asked for message contents.
    void mime(const Events::Message &message);
    /// To those that asked for previews.
    void render(const Events::Message &message);
    bool wantmime() const;
    bool wantrender() const;
    void sleep(double now);
    void wakeup(double now);
    /// Those that do not follow idle connections leave; the others stay in their order.
    void detach();

    bool empty() const { return _spies.empty(); }

private:
    template <typename Match> void take(Pool &pool, double now, Match &&match);

    std::vector<Spy *> _spies;
};

} // namespace Web

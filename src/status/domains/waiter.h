#pragma once
#include "dns/ipaddress.h"

#include <type_traits>

namespace Norvander::Dns
{
class Hostname;
}

namespace Status
{

class DomainGroup;
class Mta;
class Pool;
class Root;

/// An object that waits until a recipient domain has joined a domain group. The
/// domain holds its waiters and calls each at most once, on the main loop.
class Waiter
{
public:
    /// `name` is the domain's; the waiter may destroy itself here.
    virtual void onResolved(const Norvander::Dns::Hostname &name, DomainGroup *group) = 0;
    virtual ~Waiter() = default;
};

/**
 * Makes sure that the object of a pool or sending MTA towards a domain group
 * exists once the group of a domain that the settings name is known (the root
 * adds one while a settings record is activated). Destroys itself after it has
 * run; one whose domain goes first goes with the domain's waiter list. Used with
 * `Status::Pool` and `Status::Mta`; the root, which alone makes them, defines
 * both forms (status/root/rootinstall.cpp): the domains link nothing of it.
 *
 * It keeps the pool's id or the MTA's address rather than the object: a cleanup
 * pass may remove the pool or MTA while the domain still resolves, and then there
 * is nothing to make.
 */
template <typename Target> class Enforcer : public Waiter
{
public:
    using Key = std::conditional_t<std::is_same_v<Target, Mta>, Norvander::Dns::IpAddress, unsigned long>;

    Enforcer(Root *root, Key key) : _root(root), _key(key) {}
    void onResolved(const Norvander::Dns::Hostname &name, DomainGroup *group) override;
    ~Enforcer() override = default;

private:
    Root *_root;
    Key _key;
};

} // namespace Status

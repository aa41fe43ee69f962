#pragma once
namespace Norvander::Dns
{
class Hostname;
}

namespace Status
{

class DomainGroup;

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
 * run. Used with `Status::Pool` and `Status::Mta`.
 */
template <typename Target> class Enforcer : public Waiter
{
public:
    explicit Enforcer(Target *target) : _target(target) {}
    void onResolved(const Norvander::Dns::Hostname &name, DomainGroup *group) override;
    ~Enforcer() override = default;

private:
    Target *_target;
};

} // namespace Status

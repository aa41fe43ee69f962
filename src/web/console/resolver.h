#pragma once
/*
 * What an /events monitor leaves with a recipient domain whose domain group is not known yet: once the domain joins
 * its group, the object to follow (the group, or the pool's or sending MTA's object for it) goes to the monitor.
 *
 * It keeps the pool's id or the MTA's address rather than the object, since a cleanup pass may remove either while
 * the domain still resolves; the target is then none. A resolver whose domain goes without resolving tells its
 * monitor all the same (with no target), so that the monitor is not kept waiting for ever. Main loop only.
 */
#include "dns/ipaddress.h"
#include "status/domains/waiter.h"

#include <optional>
#include <string>

namespace Status
{
class Root;
class Watchable;
} // namespace Status

namespace Web
{

class Resolver : public Status::Waiter
{
public:
    /// The monitor that waits.
    class Parent
    {
    public:
        /// `target` null when there is nothing to follow; `tag` null for none.
        virtual void onResolved(Status::Watchable *target, const char *tag) = 0;

    protected:
        ~Parent() = default;
    };

    /// With a pool id or an MTA address the target is that object's pair with the group; `tag` empty for none.
    Resolver(Parent *parent, Status::Root *root, std::optional<unsigned long> pool,
             std::optional<Norvander::Dns::IpAddress> mta, std::string tag)
        : _parent(parent), _root(root), _pool(pool), _mta(std::move(mta)), _tag(std::move(tag))
    {
    }
    Resolver(const Resolver &) = delete;
    Resolver &operator=(const Resolver &) = delete;

    /// Tells the parent, then deletes itself.
    void onResolved(const Norvander::Dns::Hostname &name, Status::DomainGroup *group) override;
    ~Resolver() override;

private:
    void tell(Status::Watchable *target);

    Parent *_parent;
    Status::Root *_root;
    std::optional<unsigned long> _pool;
    std::optional<Norvander::Dns::IpAddress> _mta;
    std::string _tag;
    bool _told = false;
};

} // namespace Web

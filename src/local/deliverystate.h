#pragma once
/*
 * The settings groups of namespace `Local` that shape delivery: the IP pools
 * (pools.h), the pauses (pauses.h), the error rules (errors.h) and the operator's
 * MX-pattern and IP-range groups (mxpatterngroups.h, iprangegroups.h), with the
 * sending sides and destinations they name (source.h, target.h).
 *
 * Each group is built once on the loader thread from its own tables and never
 * changes afterwards, so any thread may read it through the snapshot's shared
 * pointer. Only `activate` and the extractors touch the delivery state, and they
 * run on the main loop.
 *
 * `DeliveryState` is what activating pauses and error rules asks of the delivery
 * state: the root implements it. The calls make objects exist that a setting names,
 * so that the setting can be applied to them when they fetch it.
 */
#include <string>

namespace Norvander::Dns
{
class Hostname;
class IpAddress;
} // namespace Norvander::Dns

namespace Local
{

class DeliveryState
{
public:
    virtual ~DeliveryState() = default;

    /// The sending MTA of the local IP (`Status::Mtas::get`), when there is an available one,
    /// gets or creates its object for the remote IP (`Status::Mta::ip`).
    virtual void mtaIp(const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote) = 0;
    /// The pool with the id (`Status::Pools::get`), when there is one, gets or creates its
    /// object for the remote IP (`Status::Pool::ip`). Any int may arrive, also negative ones.
    virtual void poolIp(int pool, const Norvander::Dns::IpAddress &remote) = 0;
    /// Gets or creates the remote IP's object (`Status::Ips::get`).
    virtual void ip(const Norvander::Dns::IpAddress &remote) = 0;
    /// `Status::Root::enforce` for a local IP and a recipient domain.
    virtual void enforce(const Norvander::Dns::IpAddress &local, const Norvander::Dns::Hostname &domain) = 0;
    /// `Status::Root::enforce` for a pool id and a recipient domain.
    virtual void enforce(int pool, const Norvander::Dns::Hostname &domain) = 0;
    /// Gets or creates the ordinary recipient domain (`Status::Domains::get(domain, false)`) and
    /// marks it as named by a setting.
    virtual void domain(const Norvander::Dns::Hostname &domain) = 0;
};

} // namespace Local

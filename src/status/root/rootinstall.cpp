// How the root follows the settings: installing a new snapshot record by record, the activations that make the
// objects a record names exist, and the enforcers that wait for a named domain's group.
#include "capacity/settings.h"
#include "config/email.h"
#include "config/file.h"
#include "config/localips.h"
#include "config/server.h"
#include "config/smtp.h"
#include "database/hash.h"
#include "database/snapshot.h"
#include "email/ips.h"
#include "local/dns.h"
#include "local/errors.h"
#include "local/externalmtas.h"
#include "local/iprangegroups.h"
#include "local/mxpatterngroups.h"
#include "local/names.h"
#include "local/pause.h"
#include "local/pauses.h"
#include "local/pool.h"
#include "local/pools.h"
#include "rabbitmq/temporary.h"
#include "responses/settings.h"
#include "rewrites/settings.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroups.h"
#include "status/domains/domains.h"
#include "status/domains/ips.h"
#include "status/domains/waiter.h"
#include "status/mtas/mta.h"
#include "status/pools/pool.h"
#include "status/pools/pools.h"
#include "status/queues/paused.h"
#include "status/root/cleaner.h"
#include "status/root/root.h"

#include <algorithm>

#include <utility>

namespace Status
{

namespace
{

const Database::Hash &fingerprint(const Capacity::Settings &record)
{
    return record.hash;
}

const Database::Hash &fingerprint(const Rewrites::Settings &record)
{
    return record.fingerprint();
}

template <typename Record> const Database::Hash &fingerprint(const Record &record)
{
    return record.hash();
}

/// Whether a record differs from the one installed before it (none installed counts as a change).
template <typename Record> bool changed(const std::shared_ptr<const Record> &installed, const Record &record)
{
    if (installed.get() == &record) return false;
    return installed == nullptr || !(fingerprint(*installed) == fingerprint(record));
}

/// This server's pauses, then the cluster-wide ones.
void activate(const Local::Pauses &pauses, Local::DeliveryState *state)
{
    for (const auto &pause : pauses.serverPauses())
        pause.activate(state);
    for (const auto &pause : pauses.clusterPauses())
        pause.activate(state);
}

Errors deliverywide(const Local::Errors &errors)
{
    Errors result;
    errors.extract(&result);
    return result;
}

/// The hits since the last save stay with the rows that are still there, so that the next save counts them.
void carry(const Errors &from, Errors &to)
{
    for (const Error &old : from.errors())
    {
        if (old.hits == 0) continue;
        for (Error &error : to.errors())
            if (error.id == old.id)
            {
                error.hits += old.hits;
                break;
            }
    }
}

} // namespace

void Root::activate()
{
    const Database::Snapshot &snapshot = *_snapshot;
    if (const auto &capacities = snapshot.capacities()) capacities->activate(this);
    if (const auto &pauses = snapshot.pauses()) Status::activate(*pauses, this);
    if (const auto &errors = snapshot.errors()) errors->activate(this);
    if (const auto &rewrites = snapshot.rewrites()) rewrites->activate(this);
    if (const auto &responses = snapshot.responses()) responses->activate(this);
}

const Database::Snapshot &Root::compared() const
{
    return _previous != nullptr ? *_previous : *_snapshot;
}

void Root::install(const std::shared_ptr<Database::Snapshot> &snapshot)
{
    // a pass over the old settings' objects would judge them by what no longer holds
    _cleaner.reset();
    (*_domains)([](Domain &domain) { domain.unmarkNamed(); });

    // Objects made while the records are passed on (pools, MTAs, domains, pairs) read their settings from the
    // root's snapshot, so the new one is the root's from here on; each record is compared with the one the previous
    // snapshot held.
    _previous = std::exchange(_snapshot, snapshot);
    struct Done
    {
        std::shared_ptr<Database::Snapshot> &previous;
        ~Done() { previous.reset(); }
    } done{_previous};

    if (const auto &record = snapshot->pools()) refresh(*record);
    if (const auto &record = snapshot->pauses()) refresh(*record);
    if (const auto &record = snapshot->capacities()) refresh(*record);
    if (const auto &record = snapshot->dns()) refresh(*record);
    if (const auto &record = snapshot->names()) refresh(*record);
    if (const auto &record = snapshot->errors()) refresh(*record);
    if (const auto &record = snapshot->externalmtas()) refresh(*record);
    if (const auto &record = snapshot->iprangegroups()) refresh(*record);
    if (const auto &record = snapshot->mxpatterngroups()) refresh(*record);
    if (const auto &record = snapshot->responses()) refresh(*record);
    if (const auto &record = snapshot->rewrites()) refresh(*record);
}

void Root::install(const LocalIps &ips)
{
    _machine = ips;
    _mtas->refresh(ips);
}

bool Root::sends(const Norvander::Dns::IpAddress &address) const
{
    // Every address of the machine has an MTA; those the settings send from are the records' defaults, the pools'
    // and the external MTAs'.
    if (Email::Ips(_config->email().defaultIps()).contains(address) || _mtas->external(address)) return true;
    if (const auto &pools = _snapshot->pools(); pools != nullptr)
        for (const Local::Pool &pool : pools->pools())
            if (std::find(pool.ips().begin(), pool.ips().end(), address) != pool.ips().end()) return true;
    return false;
}

bool Root::itself(const Norvander::Dns::IpAddress &address, bool chosen) const
{
    if (address.unspecified() || sends(address)) return true;
    for (const Norvander::Dns::IpAddress &listening : _config->smtp().ips())
        if (listening == address || (listening.unspecified() && _machine.contains(address))) return true;
    if (chosen || _config->server().loopback()) return false;
    return address.loopback() || _machine.contains(address);
}

void Root::refresh(const Local::Pools &pools)
{
    if (changed(compared().pools(), pools)) _pools->refresh(pools);
}

void Root::refresh(const Local::Pauses &pauses)
{
    Status::activate(pauses, this);
    if (!changed(compared().pauses(), pauses)) return;

    _ips->refresh(pauses);
    _domaingroups->refresh(pauses);
    _mtas->refresh(pauses);
    _pools->refresh(pauses);

    // A pause replaced by another of the same scope is no change: the root keeps its records and tells nobody.
    auto current = std::make_unique<Paused>(pauses);
    if (!(*current == *_paused))
    {
        RootWatchers watchers(this);
        if (watchers.monitored(true)) PauseChanges(*_paused, *current).sendto(this, &watchers);
        _paused = std::move(current);
    }

    // A holder that goes flushes its queue: what was parked for the tag comes back to be taken in again.
    for (auto holder = _parking.begin(); holder != _parking.end();)
        holder = _paused->paused(holder->first) ? std::next(holder) : _parking.erase(holder);
    // What waits in memory with a paused tag goes back to the broker, and is parked for the tag when it returns.
    const Tag *last = nullptr;
    for (const auto &[tag, pause] : _paused->tagged())
    {
        if (last != nullptr && *last == tag) continue;
        release(tag);
        last = &tag;
    }
    if (_paused->paused())
        release(false);
    else
        _domaingroups->runqueues();
}

void Root::refresh(const Capacity::Settings &capacity)
{
    capacity.activate(this);
    if (!changed(compared().capacities(), capacity)) return;
    _domaingroups->refresh(capacity);
    _domains->refresh(capacity);
    _domaingroups->runqueues();
}

void Root::refresh(const Local::DNS &dns)
{
    if (changed(compared().dns(), dns)) _domains->refresh(dns);
}

void Root::refresh(const Local::Names &names)
{
    if (changed(compared().names(), names)) _mtas->refresh(names);
}

void Root::refresh(const Local::Errors &errors)
{
    errors.activate(this);
    if (!changed(compared().errors(), errors)) return;

    Errors current = deliverywide(errors);
    if (!(current == _errors))
    {
        RootWatchers watchers(this);
        if (watchers.monitored(true)) _errors.changes(this, current, watchers);
        carry(_errors, current);
        _errors = std::move(current);
    }
    _pools->refresh(errors);
    _mtas->refresh(errors);
    _domaingroups->refresh(errors);
}

void Root::refresh(const Local::ExternalMtas &mtas)
{
    if (changed(compared().externalmtas(), mtas)) _mtas->refresh(mtas);
}

void Root::refresh(const Local::IpRangeGroups &groups)
{
    if (changed(compared().iprangegroups(), groups)) _domaingroups->refresh(groups);
}

void Root::refresh(const Local::MxPatternGroups &groups)
{
    if (changed(compared().mxpatterngroups(), groups)) _domaingroups->refresh(groups);
}

void Root::refresh(const Responses::Settings &responses)
{
    responses.activate(this);
    _domaingroups->refresh(responses);
}

void Root::refresh(const Rewrites::Settings &rewrites)
{
    rewrites.activate(this);
    // every message goes back to the broker, to be consumed again and rewritten by the new rules
    if (changed(compared().rewrites(), rewrites)) release(true);
}

void Root::mtaIp(const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote)
{
    if (Mta *mta = _mtas->get(local)) mta->ip(remote);
}

void Root::poolIp(int pool, const Norvander::Dns::IpAddress &remote)
{
    if (pool < 0) return;
    if (Pool *found = _pools->get(static_cast<unsigned long>(pool))) found->ip(remote);
}

void Root::ip(const Norvander::Dns::IpAddress &remote)
{
    _ips->get(remote);
}

void Root::domain(const Norvander::Dns::Hostname &domain)
{
    _domains->get(domain, false).markNamed();
}

void Root::enforce(const Norvander::Dns::IpAddress &local, const Norvander::Dns::Hostname &name)
{
    Mta *mta = _mtas->get(local);
    if (mta == nullptr) return;
    Domain &domain = _domains->get(name, false);
    domain.markNamed();
    if (DomainGroup *group = domain.group())
        mta->domaingroup(group, true);
    else
        domain.wait(new Enforcer<Mta>(this, local));
}

void Root::enforce(int pool, const Norvander::Dns::Hostname &name)
{
    if (pool < 0) return;
    auto id = static_cast<unsigned long>(pool);
    Pool *found = _pools->get(id);
    if (found == nullptr) return;
    Domain &domain = _domains->get(name, false);
    domain.markNamed();
    if (DomainGroup *group = domain.group())
        found->domaingroup(group);
    else
        domain.wait(new Enforcer<Pool>(this, id));
}

template <> void Enforcer<Mta>::onResolved(const Norvander::Dns::Hostname &, DomainGroup *group)
{
    if (Mta *mta = _root->mtas().get(_key)) mta->domaingroup(group, true);
    delete this;
}

template <> void Enforcer<Pool>::onResolved(const Norvander::Dns::Hostname &, DomainGroup *group)
{
    if (Pool *pool = _root->pools().get(_key)) pool->domaingroup(group);
    delete this;
}

} // namespace Status

#include "status/mtas/schedule.h"

#include "capacity/settings.h"
#include "database/saver.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "status/domains/pairs.h"
#include "status/mtas/mtadomaingroup.h"

#include <algorithm>

namespace Status
{

namespace
{

/// The first stored capacity of that id, in list order; null when it is gone.
const Capacity::Stored *stored(const Capacity::Settings &settings, uint32_t id)
{
    auto found = std::find_if(settings.capacities.begin(), settings.capacities.end(),
                              [id](const Capacity::Stored &capacity) { return capacity.id == id; });
    return found == settings.capacities.end() ? nullptr : &*found;
}

/// The steps due by `day`, in the schedule's order; a step beyond the day ends the walk, also when later ones are
/// earlier.
void lay(const Capacity::Settings &settings, const Capacity::Schedule &schedule, int64_t day,
         Capacity::Setting &setting)
{
    for (const auto &step : schedule.steps)
    {
        if (static_cast<int64_t>(step.day) > day) return;
        setting.assign(stored(settings, step.capacity_id), true);
    }
}

} // namespace

Schedule::Schedule(const Capacity::Settings &settings, MtaDomainGroup *owner) : _owner(owner)
{
    refresh(settings);
}

void Schedule::refresh(const Capacity::Settings &settings)
{
    // the pair's capacity is laid from copies, but these are read while they change all the same
    const Capacity::Setting defaults;
    store(_domain, defaults);
    store(_localip, defaults);

    const auto &states = settings.scheduled.states;
    for (const auto &alias : _owner->names())
    {
        auto found = states.find(Capacity::IpDomain(_owner->from(), alias));
        if (found != states.end()) _day = std::max(_day, static_cast<int64_t>(found->second));
    }
    for (const auto &alias : _owner->names())
    {
        extract(settings, alias);
        extract(settings, _owner->from(), alias);
    }
    _inforce = !_domain.sources.empty() || !_localip.sources.empty();
}

void Schedule::extract(const Capacity::Settings &settings, const Norvander::Dns::Hostname &domain)
{
    const auto &domains = settings.scheduled.domains;
    auto found = domains.find(domain);
    if (found != domains.end()) lay(settings, *found->second, _day, _domain);
}

void Schedule::extract(const Capacity::Settings &settings, const Norvander::Dns::IpAddress &local,
                       const Norvander::Dns::Hostname &domain)
{
    const auto &ipdomains = settings.scheduled.ipdomains;
    auto found = ipdomains.find(Capacity::IpDomain(local, domain));
    if (found != ipdomains.end()) lay(settings, *found->second, _day, _localip);
}

void Schedule::save(Database::Saver *saver)
{
    if (_saved || !_inforce) return;
    saver->state(_owner->from(), _owner->name());
    _saved = true;
}

} // namespace Status

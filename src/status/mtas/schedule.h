#pragma once
#include "capacity/setting.h"

#include <cstdint>

namespace Capacity
{
class Settings;
}

namespace Database
{
class Saver;
}

namespace Norvander::Dns
{
class Hostname;
class IpAddress;
} // namespace Norvander::Dns

namespace Status
{

class MtaDomainGroup;

/**
 * The warm-up state of one sending MTA towards one domain group: the steps of
 * the domain schedules and of the (local IP, domain) schedules that are due,
 * each laid over the built-in defaults, and the highest day reached. A member
 * of its `MtaDomainGroup`, which lays both settings over its capacity while
 * the schedule is in force. Main loop only.
 */
class Schedule
{
public:
    /// Both settings at the defaults, day -1; then `refresh(settings)`.
    Schedule(const Capacity::Settings &settings, MtaDomainGroup *owner);
    Schedule(const Schedule &) = delete;
    Schedule &operator=(const Schedule &) = delete;
    virtual ~Schedule() = default;

    /// Recomputes the day, both settings and whether the schedule is in force.
    void refresh(const Capacity::Settings &settings);
    /// Lays the due steps of the domain's schedule over the domain setting.
    void extract(const Capacity::Settings &settings, const Norvander::Dns::Hostname &domain);
    /// Lays the due steps of the (address, domain) schedule over the local-IP setting.
    void extract(const Capacity::Settings &settings, const Norvander::Dns::IpAddress &local,
                 const Norvander::Dns::Hostname &domain);
    /// Reports the pair to the saver, once.
    void save(Database::Saver *saver);

    /// At least one step applies.
    bool inforce() const { return _inforce; }
    const Capacity::Setting &domain() const { return _domain; }
    const Capacity::Setting &localip() const { return _localip; }
    /// -1 while no day is known.
    int64_t day() const { return _day; }

private:
    MtaDomainGroup *_owner;
    Capacity::Setting _domain;
    Capacity::Setting _localip;
    int64_t _day = -1;
    bool _inforce = false;
    bool _saved = false;
};

} // namespace Status

#include "database/groups.h"

#include "database/updateflag.h"

#include <memory>

// Until a group is wired, its record is an empty one that reads nothing. Wiring a
// group removes its class here, includes the group's own header and constructs
// the real record in its builder with the arguments the comment names.
namespace Local
{
class Addresses
{
public:
    virtual ~Addresses();
};
Addresses::~Addresses() = default;
class DNS
{
public:
    virtual ~DNS();
};
DNS::~DNS() = default;
class Pools
{
public:
    virtual ~Pools();
};
Pools::~Pools() = default;
class Names
{
public:
    virtual ~Names();
};
Names::~Names() = default;
class ExternalMtas
{
public:
    virtual ~ExternalMtas();
};
ExternalMtas::~ExternalMtas() = default;
class MxPatternGroups
{
public:
    virtual ~MxPatternGroups();
};
MxPatternGroups::~MxPatternGroups() = default;
class IpRangeGroups
{
public:
    virtual ~IpRangeGroups();
};
IpRangeGroups::~IpRangeGroups() = default;
class Pauses
{
public:
    virtual ~Pauses();
};
Pauses::~Pauses() = default;
class Errors
{
public:
    virtual ~Errors();
};
Errors::~Errors() = default;
class Tokens
{
public:
    virtual ~Tokens();
};
Tokens::~Tokens() = default;
class Suppressions
{
public:
    virtual ~Suppressions();
};
Suppressions::~Suppressions() = default;
} // namespace Local
namespace DKIM
{
class Settings
{
public:
    virtual ~Settings();
};
Settings::~Settings() = default;
} // namespace DKIM
namespace Capacity
{
class Settings
{
public:
    virtual ~Settings();
};
Settings::~Settings() = default;
} // namespace Capacity
namespace Responses
{
class Settings
{
public:
    virtual ~Settings();
};
Settings::~Settings() = default;
} // namespace Responses
namespace Rewrites
{
class Settings
{
public:
    virtual ~Settings();
};
Settings::~Settings() = default;
} // namespace Rewrites
namespace Notifications
{
class Settings
{
public:
    virtual ~Settings();
};
Settings::~Settings() = default;
} // namespace Notifications

namespace Database
{

namespace
{

template <typename Record> void empty(AtomicSharedPointer<const Record> &slot)
{
    slot.store(std::make_shared<const Record>());
}

Groups make()
{
    using F = UpdateFlag;
    Groups groups;
    groups.order = {
        // Local::Addresses(load.connection, load.rabbit)
        {F::addresses, [](Load &load) { empty(load.records.addresses); }},
        // Local::DNS(load.connection)
        {F::dns, [](Load &load) { empty(load.records.dns); }},
        // Capacity::Settings(load.connection)
        {F::capacities, [](Load &load) { empty(load.records.capacities); }},
        // Local::Pools(load.connection)
        {F::pools, [](Load &load) { empty(load.records.pools); }},
        // Responses::Settings(load.connection)
        {F::responses, [](Load &load) { empty(load.records.responses); }},
        // Local::Names(load.connection)
        {F::names, [](Load &load) { empty(load.records.names); }},
        // Local::ExternalMtas(load.connection, load.identifier)
        {F::externalmtas, [](Load &load) { empty(load.records.externalmtas); }},
        // Local::MxPatternGroups(load.connection)
        {F::mxpatterngroups, [](Load &load) { empty(load.records.mxpatterngroups); }},
        // Local::IpRangeGroups(load.connection)
        {F::iprangegroups, [](Load &load) { empty(load.records.iprangegroups); }},
        // Local::Pauses(load.connection, load.identifier, load.now)
        {F::pauses, [](Load &load) { empty(load.records.pauses); }},
        // Local::Errors(load.connection, load.identifier)
        {F::errors, [](Load &load) { empty(load.records.errors); }},
        // Local::Tokens(load.connection)
        {F::tokens, [](Load &load) { empty(load.records.tokens); }},
        // Local::Suppressions(load.connection)
        {F::suppressions, [](Load &load) { empty(load.records.suppressions); }},
        // Notifications::Settings of Notifications::Key(load.connection), then
        // Notifications::Subscriptions(load.connection)
        {F::notifications, [](Load &load) { empty(load.records.notifications); }},
        // Last, although their bits are low: they take over what the other groups built.
        // DKIM::Settings(load.connection, current), current = load.records.dkim.load(),
        // null on the first load, so that unchanged keys are kept
        {F::dkim, [](Load &load) { empty(load.records.dkim); }},
        // Rewrites::Settings(load.connection, pools), pools = load.records.pools.load(),
        // which is the new one when this load read the pools
        {F::rewrites, [](Load &load) { empty(load.records.rewrites); }},
    };
    // the smallest expiry above 0 among every pause of the pauses record
    groups.earliest = [](const Records &) { return 0L; };
    return groups;
}

} // namespace

const Groups &Groups::standard()
{
    static const Groups groups = make();
    return groups;
}

} // namespace Database

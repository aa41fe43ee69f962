#pragma once
/*
 * The settings of the running system, as immutable records.
 *
 * Every settings group is read from the settings database into one record that
 * nobody changes afterwards; a reload makes new records. A `Snapshot` is one
 * consistent set of the sixteen group records, built by the loader (loader.h)
 * from the newest record of every group and handed to the main loop; groups a
 * reload did not read are the same objects in the old and the new snapshot.
 * Snapshots and records are shared without locks between the main loop, the SMTP
 * workers and the console's threads: hold the snapshot (or copy a record's
 * pointer) for as long as a consistent view is needed. The group classes are only
 * declared here; a reader includes the header of the group it uses.
 *
 * the settings database's schema and upkeep (namespace `Database`): `Tables` declares the 33 settings tables in
 * code (one `process...` operation per table, epoch-second and precedence columns 64-bit, widened in place by a
 * repair) and applies an `Action` (check, create, fix, drop) to all of them in a fixed order, collecting the names
 * that failed for `dumperrors` (and, without a connection, its `declarations()`); `validate`, `create`, `repair`
 * (with the migrations of older capacity rows into rules and names, and zero timeouts made -1) and `purge`; the
 * stored statements of `queries.h`; on the calling thread, over its own blocking connection, at start-up or for a
 * command-line action. The settings model's vocabulary: `UpdateFlag` (the group bits that travel in cluster
 * "reload" messages, their text and JSON forms), `Hash` (row count and 64-bit hash of a group's rows),
 * `AtomicSharedPointer` (publishing immutable records across threads), `Snapshot` (the sixteen group records in bit
 * order, shared between snapshots when not reloaded), `Handler`, `Reloadable`. `Saver` (owned by the delivery
 * state): recording on any thread under a mutex, `flush()` on the main loop starts a "database-saver" thread that
 * takes each collection out and writes the error counts, warm-up states and their use, local IPs with the broker
 * address (password left out), suppressions and pauses, then the day jump and the expiry removal, all times through
 * 64-bit fills; a write the database refuses is dropped, while a lost or unreachable database hands the unwritten
 * records back for the next flush; the main loop joins the thread and tells its `SaveHandler` the groups changed.
 * For the console: `Connection` (a request's connection that tells its `ChangeHandler` the changed groups once,
 * from its destructor, unless an exception is unwinding), `Statement` (texts only from `Norvander::Sql::Constant`s
 * or a `Text` of constants and names that `Tables::declarations()` knows; values only through "?" fills), `Json`
 * and `DateTime` (rows and times as the console shows them).
 *
 * It links: config, sql, amqp, dns, foundation_event, foundation_json, foundation_logging, foundation_toolbox,
 * global.
 */
#include "database/atomicsharedpointer.h"

#include <memory>

namespace Local
{
class Addresses;
class DNS;
class Pools;
class Names;
class ExternalMtas;
class MxPatternGroups;
class IpRangeGroups;
class Pauses;
class Errors;
class Tokens;
class Suppressions;
} // namespace Local
namespace DKIM
{
class Settings;
}
namespace Capacity
{
class Settings;
}
namespace Responses
{
class Settings;
}
namespace Rewrites
{
class Settings;
}
namespace Notifications
{
class Settings;
}

namespace Database
{

/// The loader's newest record of every group, in the order of the update-flag bits.
struct Records
{
    AtomicSharedPointer<const Local::Addresses> addresses;
    AtomicSharedPointer<const DKIM::Settings> dkim;
    AtomicSharedPointer<const Local::DNS> dns;
    AtomicSharedPointer<const Capacity::Settings> capacities;
    AtomicSharedPointer<const Local::Pools> pools;
    AtomicSharedPointer<const Responses::Settings> responses;
    AtomicSharedPointer<const Rewrites::Settings> rewrites;
    AtomicSharedPointer<const Local::Names> names;
    AtomicSharedPointer<const Local::ExternalMtas> externalmtas;
    AtomicSharedPointer<const Local::MxPatternGroups> mxpatterngroups;
    AtomicSharedPointer<const Local::IpRangeGroups> iprangegroups;
    AtomicSharedPointer<const Local::Pauses> pauses;
    AtomicSharedPointer<const Local::Errors> errors;
    AtomicSharedPointer<const Local::Tokens> tokens;
    AtomicSharedPointer<const Local::Suppressions> suppressions;
    AtomicSharedPointer<const Notifications::Settings> notifications;
};

class Snapshot
{
public:
    /// Reads every source once, in this order. Every source must hold a record.
    Snapshot(const AtomicSharedPointer<const Local::Addresses> &addresses,
             const AtomicSharedPointer<const DKIM::Settings> &dkim, const AtomicSharedPointer<const Local::DNS> &dns,
             const AtomicSharedPointer<const Capacity::Settings> &capacities,
             const AtomicSharedPointer<const Local::Pools> &pools,
             const AtomicSharedPointer<const Responses::Settings> &responses,
             const AtomicSharedPointer<const Rewrites::Settings> &rewrites,
             const AtomicSharedPointer<const Local::Names> &names,
             const AtomicSharedPointer<const Local::ExternalMtas> &externalmtas,
             const AtomicSharedPointer<const Local::MxPatternGroups> &mxpatterngroups,
             const AtomicSharedPointer<const Local::IpRangeGroups> &iprangegroups,
             const AtomicSharedPointer<const Local::Pauses> &pauses,
             const AtomicSharedPointer<const Local::Errors> &errors,
             const AtomicSharedPointer<const Local::Tokens> &tokens,
             const AtomicSharedPointer<const Local::Suppressions> &suppressions,
             const AtomicSharedPointer<const Notifications::Settings> &notifications);
    /// The same from the loader's records.
    explicit Snapshot(const Records &records);
    Snapshot(const Snapshot &) = delete;
    Snapshot &operator=(const Snapshot &) = delete;
    virtual ~Snapshot() = default;

    // Never null. Copy a pointer to keep its record beyond the snapshot.
    const std::shared_ptr<const Local::Addresses> &addresses() const { return _addresses; }
    const std::shared_ptr<const DKIM::Settings> &dkim() const { return _dkim; }
    const std::shared_ptr<const Local::DNS> &dns() const { return _dns; }
    const std::shared_ptr<const Capacity::Settings> &capacities() const { return _capacities; }
    const std::shared_ptr<const Local::Pools> &pools() const { return _pools; }
    const std::shared_ptr<const Responses::Settings> &responses() const { return _responses; }
    const std::shared_ptr<const Rewrites::Settings> &rewrites() const { return _rewrites; }
    const std::shared_ptr<const Local::Names> &names() const { return _names; }
    const std::shared_ptr<const Local::ExternalMtas> &externalmtas() const { return _externalmtas; }
    const std::shared_ptr<const Local::MxPatternGroups> &mxpatterngroups() const { return _mxpatterngroups; }
    const std::shared_ptr<const Local::IpRangeGroups> &iprangegroups() const { return _iprangegroups; }
    const std::shared_ptr<const Local::Pauses> &pauses() const { return _pauses; }
    const std::shared_ptr<const Local::Errors> &errors() const { return _errors; }
    const std::shared_ptr<const Local::Tokens> &tokens() const { return _tokens; }
    const std::shared_ptr<const Local::Suppressions> &suppressions() const { return _suppressions; }
    const std::shared_ptr<const Notifications::Settings> &notifications() const { return _notifications; }

private:
    // in bit order, so that they are released in reverse of it
    std::shared_ptr<const Local::Addresses> _addresses;
    std::shared_ptr<const DKIM::Settings> _dkim;
    std::shared_ptr<const Local::DNS> _dns;
    std::shared_ptr<const Capacity::Settings> _capacities;
    std::shared_ptr<const Local::Pools> _pools;
    std::shared_ptr<const Responses::Settings> _responses;
    std::shared_ptr<const Rewrites::Settings> _rewrites;
    std::shared_ptr<const Local::Names> _names;
    std::shared_ptr<const Local::ExternalMtas> _externalmtas;
    std::shared_ptr<const Local::MxPatternGroups> _mxpatterngroups;
    std::shared_ptr<const Local::IpRangeGroups> _iprangegroups;
    std::shared_ptr<const Local::Pauses> _pauses;
    std::shared_ptr<const Local::Errors> _errors;
    std::shared_ptr<const Local::Tokens> _tokens;
    std::shared_ptr<const Local::Suppressions> _suppressions;
    std::shared_ptr<const Notifications::Settings> _notifications;
};

} // namespace Database

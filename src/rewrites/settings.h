#pragma once
/*
 * The rewrite rules: enabled triggers in precedence order, each with its filters, conditions and actions, loaded
 * from the settings database by the settings loader on its thread and immutable from then on. The consumer and the
 * parking queues run the simple pass on their threads as a message is built from a broker message; the main loop
 * runs the complex pass once the message's domain group is known and its body loaded, and `activate` on every
 * snapshot it installs. Several threads use one object at once: every operation is const, and the message belongs
 * to the calling thread. Holders keep it by shared pointer to const; a reload builds a new one.
 *
 * The rewrite rules (namespace `Rewrites`): `Settings` (the enabled triggers in precedence order and their
 * fingerprint, built on the "loader" thread and then read by the consumer, the publisher threads of the parking
 * queues and the main loop at once; `simple`, the leading run of simple triggers, on the thread that builds a
 * message from a broker message, a final trigger clearing the message's rewrite flag; `complex`, the others, on the
 * main loop once the group's domain names are known; `activate` through the narrow `Capacity::Recipients`, so the
 * rules never link the delivery state), `Trigger` (tag, pool or sending IP, recipient domain compared with the
 * smarthost's host or the recipient's domain and the group's names, time window, conditions, actions inside their
 * own windows; a trigger with a condition that cannot be built is left out whole, with a warning), the nine
 * `Condition` kinds over `Email::JsonPath` (regular expressions by Boost.Regex, Perl syntax, case-blind, a match
 * that hits the complexity limit counting as none), `Conditions`, and the thirteen `Action` kinds (sending IPs,
 * smarthost, pool, tags, fail, delay, JSON properties and patches through the record's undo list; a row that cannot
 * be built logged and left out). The console's forms: `Value` ("/rewriteaction") and `ParsedCondition`
 * ("/rewritecondition") turn the posted variables into the keyword and JSON value a row stores, through the static
 * `parse` of `SetJsonPropertyAction`, `SetPoolAction` (names by `Local::Pool::check`), `PatchJsonAction` and
 * `PropertyCondition`, `PropertyEqualsCondition`, `PropertyContainsCondition`; a "json-property-matches" whose
 * pattern type or regular expression the loader would refuse is refused too, since it would take its whole trigger
 * out; refusals are `std::runtime_error` in the form's words, a missing "property" a `std::logic_error`.
 *
 * It links: email, database, local, capacity, config, sql, dns, httpd, web_form, foundation_json,
 * foundation_logging, global, Boost.Regex.
 */
#include "database/hash.h"
#include "rewrites/trigger.h"

#include <memory>
#include <set>
#include <vector>

namespace Capacity
{
class Recipients;
}

namespace Rewrites
{

class Settings
{
public:
    /// Rows that cannot become a trigger are left out; a failing triggers query throws.
    Settings(Norvander::Sql::Connection *connection, const Local::Pools &pools);
    virtual ~Settings() = default;

    /// The leading run of simple triggers, on a message just built from a broker message; a final trigger that
    /// applies clears its rewrite flag. True asks the caller to take the message out of delivery.
    bool simple(const std::shared_ptr<Email::Message> &message) const;
    /// The other triggers, once the message's group (whose recipient domain names are `domains`) is known.
    bool complex(const std::shared_ptr<Email::Message> &message,
                 const std::set<Norvander::Dns::Hostname> &domains) const;
    /// The recipient domains the triggers name are made and kept by the delivery state. Main loop.
    void activate(Capacity::Recipients *root) const;

    const std::vector<std::shared_ptr<const Trigger>> &triggers() const { return _triggers; }
    /// Each loaded trigger's row, then its own fingerprint.
    const Database::Hash &fingerprint() const { return _fingerprint; }

private:
    std::vector<std::shared_ptr<const Trigger>> _triggers;
    Database::Hash _fingerprint;
    /// The first trigger of the complex pass; the size when every trigger is simple.
    size_t _complex = 0;
};

} // namespace Rewrites

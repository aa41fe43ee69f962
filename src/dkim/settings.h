#pragma once
/*
 * Signing keys (namespace `DKIM`): the key objects a record brings, `FromJson` (key, selector and domain required
 * as JSON strings, the key proven to sign, algorithm, report, expiry as integer or date, protocols, priority,
 * oversigning, canonicalization) and `JsonHeaders` (extra header names pointing into the kept JSON), built and
 * dropped on the SMTP worker for each send; the keys of the settings database, built on the "loader" thread: `Key`
 * (a dkim_keys row with its options and row hash; enforced, taken over from the previous load when the row hash is
 * unchanged, or checked against its selector's records through `Dns::Resolver::dkimrecords`), `Material` (a row's
 * private key, parsed apart from its row), `Keys::initialize` (the keys of one load parsed on several threads at
 * once, all checks together on a private loop), `Headers` (the headers column split at "," and ";"),
 * `Pattern`/`Patterns` (each key's own domain, then the dkim_patterns rows: exact, regex (Boost.Regex), fnmatch,
 * substr, global), `Settings` (the snapshot's DKIM group: usable keys, patterns, `Always`; `always` and `search`),
 * and `Cache`, one per SMTP worker, which remembers the keys of each From domain per snapshot and attaches them to
 * a `Mail::Message` as `ExtDkimKey` and `ArcKey`.
 *
 * It links: mime, mail, dns, openssl, sql, database, foundation_event, foundation_json, foundation_logging,
 * foundation_toolbox, global, Boost.Regex.
 */
#include "dkim/key.h"
#include "dkim/patterns.h"

#include <functional>
#include <memory>
#include <vector>

namespace Norvander::Dns
{
class Hostname;
}
namespace Norvander::Mail
{
class Message;
}

namespace DKIM
{

/// The keys that sign every message: those of the "global" patterns, each once, in pattern order.
class Always
{
public:
    explicit Always(const Patterns &patterns);
    virtual ~Always() = default;

    const std::vector<const Key *> &keys() const { return _keys; }
    bool contains(const Key *key) const;

private:
    std::vector<const Key *> _keys;
};

/**
 * The DKIM group of a settings snapshot: the usable keys, their patterns and the
 * keys that sign everything. Built on the loader thread, then only read, by all
 * workers at once.
 */
class Settings
{
public:
    /// Keys whose rows did not change since `current` take over its check.
    Settings(Norvander::Sql::Connection &connection, const std::shared_ptr<const Settings> &current);
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;
    virtual ~Settings() = default;

    /// Attaches every always key; true when there is any, whether or not it attached something.
    bool always(Norvander::Mail::Message *message, const char *authservid) const;

    /// Hands every key that a pattern matches to the domain over once; true when it handed any.
    bool search(const Norvander::Dns::Hostname &domain, const std::function<void(const Key &)> &callback,
                bool skipAlways) const;

    /// Attaches the key's DKIM key and, with an authservid, its ARC key, as its flags say.
    static void attach(const Key &key, Norvander::Mail::Message *message, const char *authservid);

    const Keys &keys() const { return _keys; }
    const Patterns &patterns() const { return _patterns; }
    const Always &alwaysKeys() const { return _always; }

private:
    static const Keys &load(Keys &keys, Norvander::Sql::Connection &connection,
                            const std::shared_ptr<const Settings> &current);

    Keys _keys;
    Patterns _patterns;
    Always _always;
};

} // namespace DKIM

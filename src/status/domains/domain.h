#pragma once
/*
 * Recipient domains of the delivery state: one `Domain` per destination name (a
 * recipient domain, or the host of a message's smarthost), which resolves the
 * name, holds the messages that arrive before the answer and then hands each
 * message to the domain group its mail servers belong to. `DomainJob` is one
 * resolution. Everything here lives on the main loop and belongs to the root's
 * `Domains`; groups, deliverables and the root keep plain pointers to a domain,
 * which never moves while it exists.
 *
 * The destination side of the delivery state (namespace `Status`, main loop only unless said); built: `Domains`
 * (the destination names by case-insensitive name and smarthost flag, held by value, bounded round-robin `cleanup`
 * from a cursor) and `Domain` (made by the root's intake for the smarthost's host or the recipient's domain; takes
 * override addresses, an address literal its own address (never looked up), or resolves; waits for its group with a
 * waiting list bounded by "maxqueue" and parks the excess, newest first when the limit drops, in "to:<name>"; joins its
 * group through `install`, which hands on the waiting messages, flushes the parking place and tells the waiters once;
 * re-resolves at the shortest TTL bounded by "dns-min-ttl" and 3600 s, retries failures after 30 or 120 s and keeps the
 * least severe error; used while referenced, named, resolving, added to within 90 s or its group holds messages; its
 * count of live `Email::Deliverable`s changes atomically from any thread), `DomainJob` (one MX and address resolution
 * through the counted resolver, each name asked once at a time; falls back to the name's own addresses without MX;
 * leaves out the addresses of this host and refuses a name left without any, or with a null MX; asks no more mail
 * hosts than "max-destinations";
 * reports once and deletes itself; a domain that goes forgets its lookups, whose answers are counted and dropped),
 * `PatternList` and `Patterns` (a group's response rules: every rule without domain and those whose domain one of the
 * group's names holds, compared by ASCII form without case, in the settings' order; the whole list built on the main
 * loop and published with one atomic store; `match` on any SMTP worker loads it once and takes every rule that matches
 * the sending IP, its pool and the text, up to the first final one that matches; never null), the domain group's
 * `Paused` (rows without source whose target domain is one of its names, and the everything flag), `DomainGroup` (a
 * resolved group registers its remote IPs by weight and takes the capacity, pauses and forced errors of its first
 * name; a failed resolution's has none; the message road: past the deadline or beyond "maxattempts", read once by
 * `Email::Message::attemptlimit`, a message ends with its untried result and counts as expired; a validated one
 * goes on, another to a `Validator` on a worker; at `Route` through the root's routing checks, else one allowed
 * address to that MTA's pair, a pool and no address to the pool's pair, anything else, and everything of a group
 * without remote IPs, to its `FracturedQueue`; `requeue` drops the message while the root holds all delivery, parks
 * it at the root's or the group's holder, else puts it back at the front of the queue it would join, a pool gone
 * since to the group's own; the 1-s retry timer while messages wait in memory; the queue limit of maxqueue or, with
 * MTA pairs, their number times domain_maxmessages; the capacity of the first rule of its names by precedence then
 * id, "capacity" to its own monitors only on a change; domain pauses with the shape-only change test, paused also
 * when every remote IP at the MTA pairs' lowest priority is, tag parking "to:<name> tag:<tag>" dropped with its
 * pause; forced errors with "blocked"/"unblocked"; names that re-apply exactly the settings that mention them,
 * "alias"/"unalias"; `update`, `supports`, `expire`; `split` and `transfer` of queue, monitors, pairs and tag
 * parking; `used` (two names hold it 300 s) and `release`), `DomainWatchers` (root, group, sending MTAs, remote
 * IPs, MTA pairs with their MTA x IP objects; silent without domains) and the group events (`DomainGroupMessage`,
 * `Alias`, `Unalias`; the monitors' `Overflown`, `Flushed`, `Paused`/`Resumed`/`Blocked`/`Unblocked` of a group as a
 * `Subject`), `name`, `smarthost`, `domains` and the response refresh; `DomainGroups`, the registry (a resolved
 * domain's identity asked of `MxPatternMatcher`, `IpRangeMatcher` and `MxIpMatcher` in that order, the first claim
 * wins; the per-name groups of failed resolutions, made with the first error; settings to every group, queue runs,
 * releases and response rules to the matcher groups only; `save` of every group's forced-error hits; `cleanup` steps
 * whose budget shrinks by the groups removed) over `DomainGroupMatcher`, the groups' `Owner` (it owns its groups in
 * creation order and never moves them; `update` takes a found group that no longer fits, merges the unexpired
 * addresses of the members that still belong and splits them into the group that fits, made when none; a
 * round-robin cleanup), with `MxPattern` (the registrable domain under the public suffix list compared literally,
 * each label in front by fnmatch, one label per label pattern; cut where the domain stands in the text, so A-label
 * patterns work), `MxPatternGroup` and `IpRangeGroup` (the operator's groups in a stable order, refreshed in place,
 * a pattern group's domain group told to new monitors as `Events::MxPatternGroup`), the MX/IP matcher's maps by
 * `Identifier::MX` and `Identifier::Ips`.
 *
 * It is the library status_domains, which links: status_queues, status_monitors, status_counters, status_base,
 * identifier, email, result, rabbitmq, responses, local, database, capacity, config, global, dns, foundation_event,
 * foundation_logging, foundation_json.
 */
#include "dns/error.h"
#include "dns/handler.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "dns/mxrecords.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "identifier/ips.h"
#include "identifier/mx.h"
#include "rabbitmq/temporary.h"
#include "status/base/deliverable.h"
#include "status/counters/counteddns.h"
#include "status/queues/intake.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Capacity
{
class Settings;
}

namespace Email
{
class Message;
}

namespace Local
{
class DNS;
class RemoteIps;
} // namespace Local

namespace Norvander::Event
{
class Loop;
}

namespace Status
{

class Context;
class CountedDns;
class DomainGroup;
class DomainRoot;
class Tag;
class Waiter;

/**
 * One resolution of a domain: the MX records and then the addresses of every mail host, or only the name's own
 * addresses for a smarthost host or a name without MX records. Every lookup is counted by the root's resolver
 * front end. Allocated by the domain; it reports once to its handler and then deletes itself.
 */
class DomainJob : public Norvander::Dns::Handler
{
public:
    /// One failed lookup of a job, in arrival order.
    class Error
    {
    public:
        Error(std::string name, Norvander::Dns::Error code, std::string text)
            : name(std::move(name)), code(code), text(std::move(text))
        {
        }
        virtual ~Error() = default;

        /// The name whose lookup failed.
        std::string name;
        Norvander::Dns::Error code;
        /// The resolver's message, or the text of the exception when an answer could not be processed.
        std::string text;
    };

    /// What a job reports to, exactly once, on the main loop.
    class Handler
    {
    public:
        virtual void onResolved(Identifier::MX &&mx, Identifier::Ips &&ips) = 0;
        /// No mail host gave an address.
        virtual void onError(std::vector<Error> &&errors) = 0;
        /// The MX lookup itself failed (other than by the absence of records).
        virtual void onError(const char *name, Norvander::Dns::Error error, const char *message) = 0;
        /// The name resolved to nothing that may be a destination: a null MX, or only addresses refused by `usable`.
        virtual void onRefused(Destination::Refusal refusal) = 0;
        /// Whether a resolved address may be a destination.
        virtual bool usable(const Norvander::Dns::IpAddress &address) const
        {
            (void)address;
            return true;
        }
        /// The most mail hosts looked up, in preference order; 0 for all.
        virtual size_t exchangers() const { return 0; }

    protected:
        ~Handler() = default;
    };

    /// Starts the first lookup at once; `name` is the ASCII form of the domain's name. Throws when it cannot.
    DomainJob(Norvander::Event::Loop *loop, CountedDns *dns, const char *name, bool smarthost, Handler *handler);
    DomainJob(const DomainJob &) = delete;
    DomainJob &operator=(const DomainJob &) = delete;
    ~DomainJob() override;

    /// The addresses of one mail host (or of the name itself); counted as pending until answered.
    void lookup(const char *host);
    /// Reports and deletes the job once nothing is pending any more.
    void finalize();

    void onResolved(const char *name, Norvander::Dns::MxRecords &&records) override;
    void onResolved(const char *name, Norvander::Dns::IpAddresses &&addresses) override;
    void onError(const char *name, Norvander::Dns::Error error, const char *message) override;
    using Norvander::Dns::Handler::onError;
    using Norvander::Dns::Handler::onResolved;

    /**
     * The domain goes before the job has reported: the job's lookups in flight drop their answers (still counted
     * when they come) and the job is deleted at once, so it outlives neither its domain nor the resolver.
     */
    void forget();

private:
    /// Case-insensitive, as the names are looked up.
    class Less
    {
    public:
        bool operator()(const std::string &a, const std::string &b) const;
    };

    /// The lookup of the name answered: its tracker is gone.
    void answered(const char *name);

    Norvander::Event::Loop *_loop;
    Handler *_handler;
    CountedDns *_dns;
    uint64_t _pending = 0;
    Norvander::Dns::MxRecords _records;
    Identifier::MX _mx;
    Identifier::Ips _ips;
    std::vector<Error> _errors;
    /// Addresses left out because `usable` refused them.
    size_t _refused = 0;
    /// The lookups in flight by name; a name is looked up once at a time.
    std::map<std::string, CountedDns::Tracked *, Less> _tracked;
};

/**
 * One destination name of the delivery state, with the smarthost flag as the second half of its key. It waits for
 * its resolution (keeping early messages in a bounded list and parking the excess in "to:<name>"), then joins the
 * domain group that the registry finds for its mail servers and hands every message to it. It resolves again when
 * the shortest address lifetime runs out and retries after failures. Main loop only, except the count of
 * deliverables, which copies of `Email::Deliverable` change from any thread.
 */
class Domain final : public Destination, public DomainJob::Handler, public Norvander::Event::TimerHandler
{
public:
    /// Only the registry constructs domains; a domain may already be installed in a group when this returns.
    Domain(DomainRoot *root, Norvander::Dns::Hostname name, bool smarthost);
    Domain(const Domain &) = delete;
    Domain &operator=(const Domain &) = delete;
    virtual ~Domain();

    /// Takes a message at a stage of its intake, which goes unchanged to `DomainGroup::add`.
    void add(const std::shared_ptr<Email::Message> &message, Intake stage);
    /**
     * Takes back a message that the sending side could not send; `process` goes unchanged to
     * `DomainGroup::requeue` (true: offer it to a connection at once).
     */
    void requeue(const std::shared_ptr<Email::Message> &message, bool process) override;

    /// Calls back (tag, 1) for every tag of every waiting message; returns the number of waiting messages.
    size_t queue(const std::function<void(const Tag &tag, unsigned long count)> &callback) const;
    /// The waiting messages that carry the tag.
    size_t queue(const Tag &tag) const;
    /// Drops every waiting message; the flag changes nothing for a domain.
    void release(bool all);
    /// Drops the waiting messages that carry the tag; the others keep their order.
    void release(const Tag &tag);

    /// Whether the cleanup must keep the domain.
    bool used() const;
    /// Seconds until the next resolution for the earliest expiry `expire` (event-loop time).
    double ttl(double expire) const;
    /// Joins `group` (the group also calls it when it hands its members to another group).
    void install(DomainGroup *group);
    void fail(Norvander::Dns::Error error);
    void refresh(const Capacity::Settings &settings);
    /// The DNS override table; smarthost domains ignore it.
    void refresh(const Local::DNS &dns);

    /// The mail host that resolved to the address in the last resolution, else the domain's own name.
    const Norvander::Dns::Hostname &ipname(const Norvander::Dns::IpAddress &address) const override;

    void onResolved(Identifier::MX &&mx, Identifier::Ips &&ips) override;
    void onError(std::vector<DomainJob::Error> &&errors) override;
    void onError(const char *name, Norvander::Dns::Error error, const char *message) override;
    void onRefused(Refusal refusal) override;
    /// Not an address of this host, unless the name is a smarthost host, which the operator chose.
    bool usable(const Norvander::Dns::IpAddress &address) const override;
    /// "max-destinations": an attempt goes no further down the mail hosts than that.
    size_t exchangers() const override;
    void onExpired() override;
    using Norvander::Event::TimerHandler::onExpired;

    const Norvander::Dns::Hostname &name() const override { return _name; }
    Refusal refusal() const override { return _refusal; }
    bool smarthost() const { return _smarthost; }
    /// Null until the first install.
    DomainGroup *group() const override { return _group; }
    /// The identity of the last resolution.
    const Identifier::MX &mx() const { return _mx; }
    const Identifier::Ips &ips() const { return _ips; }
    /// The capacity flag "retry_bind_errors" as it applies to the domain.
    bool retryBindErrors() const { return _retryBindErrors; }
    /// The parking place "to:<name>" of the messages beyond the waiting limit.
    const RabbitMQ::Temporary &parking() const { return _parking; }
    /// The resolution in progress, null when none.
    const DomainJob *job() const { return _job; }
    /// Messages waiting for the first group, oldest first.
    const std::deque<Email::Deliverable> &waiting() const;
    /// Most messages that may wait; 0 for no limit.
    uint64_t limit() const { return _limit; }
    /// The re-resolve timer.
    const Norvander::Event::TimerWatcher &timer() const { return _timer; }
    /// The addresses come from the DNS override table.
    bool overridden() const { return _override; }
    /// The name is an address literal: its one address is the destination, for its whole life.
    bool literal() const { return _literal; }

    /// Set when a setting names the domain, and kept from cleanup; every install clears it on every domain
    /// before the new settings set it again.
    void markNamed() { _named = true; }
    void unmarkNamed() { _named = false; }
    bool named() const { return _named; }
    /// The waiter is told once, when the domain joins its first group, and then deletes itself; one never told goes
    /// with the domain.
    void wait(Waiter *waiter) { _waiters.push_back(waiter); }

private:
    /// Starts a resolution; a failure to start is logged and left to the next timer expiry.
    void resolve();
    /**
     * True when the message can go to the group now; else it is let go of (its channel is gone), waits for the
     * group, or is parked when the waiting list is full.
     */
    bool take(const std::shared_ptr<Email::Message> &message);
    /// Parks waiting messages from the newest until no more than the limit wait.
    void trim();
    /// Joins the group of fixed addresses (a literal's, or the overrides' when `chosen`) without those of this host.
    void settle(const Local::RemoteIps &ips, bool chosen);
    /// Nowhere to send: the name's group of failed resolutions, which its messages leave with the refusal.
    void refuse(Refusal refusal);

    DomainRoot *_root;
    Context *_context;
    Norvander::Dns::Hostname _name;
    std::map<Norvander::Dns::IpAddress, Norvander::Dns::Hostname> _names;
    DomainGroup *_group = nullptr;
    DomainJob *_job = nullptr;
    double _used;
    Norvander::Event::TimerWatcher _timer;
    /// Made with the first message that waits, gone when the domain joins a group: a deque grows in blocks, without
    /// the unused room a vector keeps, but even an empty one takes half a kilobyte.
    std::unique_ptr<std::deque<Email::Deliverable>> _waiting;
    uint64_t _limit = 50;
    Identifier::MX _mx;
    Identifier::Ips _ips;
    bool _retryBindErrors = false;
    RabbitMQ::Temporary _parking;
    bool _override = false;
    bool _literal = false;
    bool _smarthost;
    bool _named = false;
    Refusal _refusal = Refusal::none;
    std::vector<Waiter *> _waiters;
};

} // namespace Status

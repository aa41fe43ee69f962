#pragma once
/*
 * The sending side of the delivery state (namespace `Status`, main loop unless said); built: `MtaInfo` and
 * `ExternalMtaInfo` (immutable facts of a sending address: the address literal after a failed reverse lookup, a
 * configured name or address, the postmaster under the host name, with an IPv6 literal tagged in the mail address; an
 * external MTA's bind and connect addresses and port, its NAT use for port-25 deliveries only, and the SOCKS5, HTTP
 * CONNECT or PROXY v2 start of a connection through the SMTP handler's inline members), `MtaLoader` (the counted
 * reverse lookup of a new sending address; a loader dropped before its answer is never called), `MtaIndex` (the facts
 * of the available MTAs by address, an immutable map republished on every change, which the root's `info` reads on any
 * thread), `Mtas` (by address, IPv4 first: the local addresses and every address of the external MTAs' ranges, a range
 * of more than 65536 addresses skipped with a warning; a configured name makes its MTA at once, any other address once
 * the reverse lookup of its `MtaLoader` answered; a lookup whose address goes meanwhile is dropped; its `Handler` hears
 * when the start-up lookups are done and when the set of available MTAs changes; bounded round-robin `cleanup` of
 * unused unavailable MTAs) and `Mta` (its facts replaced whole by `install`, where a temporary lookup failure never
 * replaces a known name and a name found again flushes the parking queue; the next reverse lookup within the first
 * hour, then hourly, or every minute after a failure, with its warning and "issue" event; "mta" events when the name
 * changes; availability from the local addresses or the external MTA table, `assign` to the pool its address selects,
 * `usable` by the message's addresses or pool, `save` of forced-error counts and its address, `used`, `cleanup` and
 * `release` of its pairs), the watcher list `MtaWatchers`, `MtaIp` (one sending MTA towards one remote IP: the throttle
 * of the system read through the `Sender` view of each domain-group pair, every decision on the root loop's cached time
 * and without allocation; the ten per-second rings; offline after a failure that is not individual, four strange ones
 * in a row tolerated, back online with the next connection that is greeted and answers EHLO, the next delivery or
 * `revive`, "offline"/"online" to its monitors and `blocked`/`unblocked` to its pairs once per change; what an idle
 * connection does next, with the TLS decision for messages it cannot carry; queue runs coalesced through one idle
 * watcher; its connections are a `Pipes` and its TLS memory a `Security`), `MtaDomainGroup` (one MTA towards one domain
 * group, the limits view `Sender` of its `MtaIp`s: the effective capacity laid from the defaults, the pool's and local
 * IP's rules merged with the group's, the schedule, the best (pool, alias) and (address, alias) rules by precedence and
 * id, and the flood response in force, stored value by value with atomic stores only when it changed, then a reschedule
 * and a "capacity" event; its queue limited to maxqueue or the per-minute domain rate; `mayConnect` over all its remote
 * IPs; the priority of the best level with an online remote IP, "offlinegroup" with "until" whenever all are offline
 * and "onlinegroup" once back; `active` for that level only; "overflown"/"flushed"; release, merge into another group's
 * pair with its tag parking, and `used` while a pipe of it lives; its flood reduction `Reduced`: a flood reply the pipe
 * reports, when the installed settings still hold its response, writes the "[FLOOD] '" line, lays the response's limits
 * over the capacity at once and pauses the queue for the response's pause (at least 1 s, the connections still
 * connecting closed), then one timer moves it on: the queue unpaused with a limit of 5 for the reduced phase, then the
 * capacity recomputed, and the limit of 5 kept when nothing was delivered since the pause; a delivery while the queue
 * is paused restores its limit and unpauses it ("[RECOVERED] '", "normalized") without ending the phases; the console's
 * `revive` ends the running phase; "reduced" events on each step; a reduction taken over in a merge keeps its timer and
 * its lowered limits, and the flood replies of connections made for the replaced pair go to the pair that took over),
 * the pair's `Schedule` (the warm-up of the pair: the highest day its address reached towards any of the group's names,
 * never lower, the due steps of the domain schedules and of the (address, domain) schedules each laid over the built-in
 * defaults, alias after alias; a setting is laid over the pair only when a step applies to it; the pair reported seen
 * to the saver once), `NextDelivery` (the search of an idle connection over its MtaIp's pairs in order: a pair's own
 * queue, its pool's pair's queue, its group's fractured queue for the MTA's address, later pairs only at the level
 * found so far or better, a later find replacing the earlier one, which goes back to its domain; a pair whose next
 * attempt lies beyond the connection's idle time, 0 meaning an hour, is not searched; what the queue processor would
 * refuse stays: a pair of addresses tried before, leaving the addresses of a greylisted attempt while they exist, a
 * message the connection cannot carry) with the lists `MtaDomainGroups`, the watcher list `MtaDomainWatchers`; the
 * connections `Pipe` (status/pipes/pipe.h); pauses and forced errors of the sending nodes: the pause sets of the three
 * MTA forms, as of the three pool forms (`Paused`, the rows of this server before the every-server rows, a pair with a
 * domain group alias by alias), `PauseChanges` with the whole-delivery flag told only over a node's tag pauses,
 * `Errors::changes` ("unblocked" then "blocked"); `Mtas`, `Mta`, `MtaIp` and `MtaDomainGroup` `refresh` (the MTA
 * refreshes its pairs with remote IPs, then with groups, then itself; paused for all messages it releases its pairs,
 * otherwise flushes its own "from:<address>" parking; tag entries go with their tag; a pair with a group pauses its
 * queue exactly while `paused(true)`, which counts a flood pause and the pairs with the remote IPs of its current
 * priority), `parking` ("from:<address> tag:<tag>", "from:<address> to:<group> tag:<tag>", qos 0, the root as handler;
 * an MTA whose name lookup failed for now parks everything in its own), `parked` and `inmemory`; `MtaIp::paused`, which
 * asks its pool and its pool's pair with the remote IP (`MtaPool`); the watcher list `MtaIpWatchers`; the catch-ups of
 * the sending side: `Mta::catchup` and `Mtas::catchup` (the MTA's pauses and forced errors, untagged then by tag, a tag
 * monitor only its own tag's, with its pairs on request), `MtaDomainGroup::catchup` (a reduction in force, its pauses,
 * forced errors, "offlinegroup" while blocked, with its remote IPs' pairs in priority order on request),
 * `MtaIp::catchup` (its pauses, its offline state), `MtaIp::onConnected` (then per served group "domain" with "expire",
 * the group pair's and the domain group's state, the remote IP's, the MTA's without its parts, the root's),
 * `MtaDomainGroup::onConnected` ("ip" per remote IP's pair by priority with "expire" and "weight", each followed by
 * that pair's and its remote IP's state, or "issue" {"type":"noip"}; "capacity"; its state with its parts, the domain
 * group's with its names, the MTA's, the root's) and `Mta::onConnected` ("capacity" of the defaults, the pool's and the
 * address's rules; its state with its pairs, the root's, the domain groups', the remote IPs'), `Errors::sendto` shared
 * by every node's catch-up; the per-second "counters" of the sending nodes from `MtaIpCounters` (the pair's ten rings,
 * live its connections), `MtaDomainCounters` (its forced errors, its remote IPs' pairs by priority under "ips", live
 * its queue and parked messages) and `MtaCounters` (messages without recipients, every pair with a remote IP once,
 * "domains" by group name over the groups that hold domains, live the parked and queued messages of the MTA and its
 * pairs), all made of the blocks of counterblocks.h (an MTA x IP pair, a pair with a domain group, an MTA; all tags or
 * one), which the pools' and the root's reports use too.
 *
 * It is the library status_mtas, which links: status_domains, status_queues, status_monitors, status_pipes,
 * status_security, status_counters, status_base, threads, email, result, rabbitmq, local, database, capacity, config,
 * global, dns, network, mime, foundation_event, foundation_logging, foundation_toolbox, foundation_json.
 */
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "status/counters/taggedcounter.h"
#include "status/counters/watchable.h"
#include "status/domains/owner.h"
#include "status/monitors/counters.h"
#include "status/monitors/subject.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/pipes/owner.h"
#include "status/pipes/pipes.h"
#include "status/queues/paused.h"
#include "status/security/security.h"

#include <cstdint>
#include <memory>

namespace Capacity
{
class Connection;
class Setting;
} // namespace Capacity

namespace Email
{
class Deliverable;
}

namespace Local
{
class Pauses;
}

namespace Norvander::Dns
{
class Hostname;
class IpAddress;
} // namespace Norvander::Dns

namespace Responses
{
class Matches;
}

namespace Result
{
class Failure;
}

namespace Status
{

class Certificate;
class Cipher;
class Context;
class DomainGroup;
class Ip;
class Mta;
class MtaRoot;
class Pipe;
class Pool;
class PoolIp;
class Sender;
class Tag;
class Tags;

/**
 * One sending MTA towards one remote IP: its connections, the scheduling of
 * new connections and attempts within the limits of the pairs towards the
 * domain groups that use the IP, the offline state after connection failures,
 * what it remembers of the IP's TLS, its per-second counters, pauses and
 * monitor feed. Held by value in its MTA's map and made only by `Mta::ip`;
 * it adds itself to the remote IP's list and removes itself again. The pipes
 * report to it on the main loop. Main loop only.
 */
class MtaIp : public Watchable, public PipeOwner, public IpPair, private Norvander::Event::IdleHandler, public Subject
{
public:
    MtaIp(MtaRoot *root, Mta *mta, Ip *ip);
    MtaIp(const MtaIp &) = delete;
    MtaIp &operator=(const MtaIp &) = delete;

    /// By its MTA's address and the remote one.
    void identify(Events::Identity &identity) const override;
    ~MtaIp() override;

    void onConnected(Watcher *watcher) override;
    void onConnected(Watcher *watcher, const Tag &tag) override;
    void onOutdated(Watcher *watcher, long second, bool history) override;
    void onOutdated(Watcher *watcher, const Tag &tag, long second, bool history) override;

private:
    /// One run of the destination queues, asked for by `runqueues`.
    void onIdle() override;

public:
    Pool *pool() const;
    /// The pool's pair with the remote IP, made when missing.
    PoolIp *poolip() const;
    const Norvander::Dns::IpAddress &from() const override;
    const Norvander::Dns::IpAddress &to() const override;
    /// Any thread: the remote IP's reverse host name as it stands now. The main loop replaces it once, so a
    /// connection keeps the copy it took when it was set up.
    std::shared_ptr<const Norvander::Dns::Hostname> reverse() const override;

    /// Whether the limits allow a new connection now.
    bool mayConnect(const Capacity::Setting &setting) const;
    /// The earliest time for a new connection.
    double nextConnect(const Sender &sender) const;
    /// The earliest time for the next attempt; 0 means now.
    double nextAttempt(const Sender &sender) const;
    double lastConnect() const;
    double lastAttempt() const;
    /// Offline under these connection settings.
    bool offline(const Capacity::Connection &connection) const override;
    /// Offline under the settings of at least one of its groups.
    bool offline() const;

    /// Opens a new connection with the message queued in it; always true.
    bool connect(MtaDomainGroup *group, const Email::Deliverable &deliverable, const Tags &tags, double time);
    /// Hands the message to an idle connection; always true.
    bool reuse(Pipe *pipe, const Email::Deliverable &deliverable, const Tags &tags, double time);

    /// The pipes' reports. `host` is the name the connection was opened for, `tls` whether STARTTLS was
    /// offered or the connection is encrypted, `seconds` how long the TLS facts stay valid.
    void onConnected(Pipe *pipe, const Tags &tags, const Norvander::Dns::Hostname &host, bool tls,
                     const std::shared_ptr<const Certificate> &certificate, const std::shared_ptr<const Cipher> &cipher,
                     long seconds) override;
    /// The connection is idle and asks for work; may hand it the next message.
    void onIdle(Pipe *pipe, const Tags &tags) override;
    void onDelivered(Pipe *pipe, const Tags &tags, uint64_t count) override;
    /// The connection started further messages of the run it was handed.
    void onStarted(const Tags &tags, uint64_t count) override;
    void onError(Pipe *pipe, const Tags &tags, const std::shared_ptr<const Result::Failure> &failure) override;
    /// The connection is gone or closing; the pipe is no longer listed afterwards.
    void onLost(Pipe *pipe, const Tags &tags) override;
    /// Whether the MTA may send the message.
    bool usable(const Email::Deliverable &deliverable, bool check) const override;
    /// A TLS handshake with the remote IP failed not long ago.
    bool nostarttls(const Email::Smarthost &smarthost) const override;

    /// One run of the destination queues when the loop is idle.
    void runqueues();
    /// Closes connections that are no longer needed.
    void fixConnections();
    /// Ends the offline state at once.
    void revive();
    /// A pair towards a domain group uses this remote IP.
    void add(MtaDomainGroup *group);
    bool used() const;
    void cleanup();
    /// The connections drop their queued messages (all, of the group, of the tag, of both); without
    /// arguments the connections that are not delivering also close.
    void release() override;
    void release(const DomainGroup *group) override;
    void release(const Tag &tag) override;
    void release(const Tag &tag, const DomainGroup *group) override;
    /// Closes the connections still connecting; returns how many.
    uint64_t abort();

    /// Whether the pauses of this pair hold all messages, or the tag; with `parents` also those above.
    bool paused(bool parents) const;
    bool paused(const Tag &tag, bool parents) const;
    void refresh(const Local::Pauses &pauses);

    void catchup(const Watcher *watcher) const override;
    void catchup(const Watcher *watcher, const Tag &tag) const override;
    /// Its totals to the remote IP's report, under its MTA and pool.
    void count(IpCounters &counters, long second, bool history, const Tag *tag) const override;

    const Watchable &watchable() const override { return *this; }
    Mta *mta() const { return _mta; }
    Ip *ip() const { return _ip; }
    /// The pairs towards domain groups that use this remote IP, in the order they joined.
    MtaDomainGroups &groups() { return _groups; }
    const MtaDomainGroups &groups() const override { return _groups; }
    Pipes &pipes() override { return _pipes; }
    const Pipes &pipes() const { return _pipes; }
    const Paused &pauses() const { return _paused; }
    Security &security() { return _security; }
    const Security &security() const { return _security; }
    /// The failure that took the pair offline; null while online.
    const std::shared_ptr<const Result::Failure> &offlineError() const { return _offlineError; }
    /// The response-rule matches of that failure, for the messages failed while offline.
    const std::shared_ptr<const Responses::Matches> &offlineMatches() const { return _offlineMatches; }

    TaggedCounter<60> &attempts() { return _attempts; }
    TaggedCounter<60> &connects() { return _connects; }
    TaggedCounter<60> &reuses() { return _reuses; }
    TaggedCounter<60> &deliveries() { return _deliveries; }
    TaggedCounter<60> &errors() { return _errors; }
    TaggedCounter<60> &greylisted() { return _greylisted; }
    TaggedCounter<60> &strange() { return _strange; }
    /// Counted by the queue processor for messages failed while the pair is offline.
    TaggedCounter<60> &untriedErrors() { return _untriedErrors; }
    TaggedCounter<60> &untriedGreylisted() { return _untriedGreylisted; }
    TaggedCounter<60> &bytes() { return _bytes; }
    const TaggedCounter<60> &attempts() const { return _attempts; }
    const TaggedCounter<60> &connects() const { return _connects; }
    const TaggedCounter<60> &reuses() const { return _reuses; }
    const TaggedCounter<60> &deliveries() const { return _deliveries; }
    const TaggedCounter<60> &errors() const { return _errors; }
    const TaggedCounter<60> &greylisted() const { return _greylisted; }
    const TaggedCounter<60> &strange() const { return _strange; }
    const TaggedCounter<60> &untriedErrors() const { return _untriedErrors; }
    const TaggedCounter<60> &untriedGreylisted() const { return _untriedGreylisted; }
    const TaggedCounter<60> &bytes() const { return _bytes; }

private:
    /// The root loop's time of this iteration: every decision of the pair reads the clock here.
    double now() const;
    /// Counts what the connection sent since it was last counted.
    void book(Pipe *pipe, const Tags &tags);
    /// Gives the connection just handed a message more of the same tags while their limits space no attempts.
    void extend(Pipe *pipe, const MtaDomainGroup *group, const Tags &tags, double time);
    /// Fails or requeues a deliverable that the idle connection cannot carry.
    void decide(const Email::Deliverable &deliverable, MtaDomainGroup *group, bool possible, const Tags &tags);
    /// Drops the stored offline error: the groups hear of it and the monitors get "online".
    void online();
    /// The spacing of the limits in seconds, 0 without any.
    static double spacing(int messages, int connects);

    MtaRoot *_root;
    Context *_context;
    Mta *_mta;
    Ip *_ip;
    MtaDomainGroups _groups;
    Pipes _pipes;
    TaggedCounter<60> _attempts;
    TaggedCounter<60> _connects;
    TaggedCounter<60> _reuses;
    TaggedCounter<60> _deliveries;
    TaggedCounter<60> _errors;
    TaggedCounter<60> _greylisted;
    TaggedCounter<60> _strange;
    TaggedCounter<60> _untriedErrors;
    TaggedCounter<60> _untriedGreylisted;
    TaggedCounter<60> _bytes;
    uint64_t _streak = 0;
    double _lastConnect = 0.0;
    double _lastAttempt = 0.0;
    Paused _paused;
    Security _security;
    std::shared_ptr<const Result::Failure> _offlineError;
    std::shared_ptr<const Responses::Matches> _offlineMatches;
    Norvander::Event::IdleWatcher _idle;
};

/**
 * The counters of one MTA x remote IP pair for one second: its rings and, live, its connections, split by tag.
 * Built for one report of the pair and dropped.
 */
class MtaIpCounters : public Counters
{
public:
    MtaIpCounters(const MtaIp *mtaip, long second, bool history);
    /// The counts of one tag only, without a split by tag.
    MtaIpCounters(const MtaIp *mtaip, long second, bool history, const Tag &tag);
    ~MtaIpCounters() override;
};

} // namespace Status

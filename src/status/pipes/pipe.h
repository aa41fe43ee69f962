#pragma once
/*
 * The sending side of the delivery state (namespace `Status`, main loop unless said); built: `MtaInfo` and
 * `ExternalMtaInfo` (immutable facts of a sending address: the address literal after a failed reverse lookup, a
 * configured name or address, the postmaster under the host name, with an IPv6 literal tagged in the mail address;
 * an external MTA's bind and connect addresses and port, its NAT use for port-25 deliveries only, and the SOCKS5,
 * HTTP CONNECT or PROXY v2 start of a connection through the SMTP handler's inline members), `MtaLoader` (the
 * counted reverse lookup of a new sending address; a loader dropped before its answer is never called), `MtaIndex`
 * (the facts of the available MTAs by address, an immutable map republished on every change, which the root's
 * `info` reads on any thread), `Mtas` (by address, IPv4 first: the local addresses and every address of the
 * external MTAs' ranges, a range of more than 65536 addresses skipped with a warning; a configured name makes its
 * MTA at once, any other address once the reverse lookup of its `MtaLoader` answered; a lookup whose address goes
 * meanwhile is dropped; its `Handler` hears when the start-up lookups are done and when the set of available MTAs
 * changes; bounded round-robin `cleanup` of unused unavailable MTAs) and `Mta` (its facts replaced whole by
 * `install`, where a temporary lookup failure never replaces a known name and a name found again flushes the
 * parking queue; the next reverse lookup within the first hour, then hourly, or every minute after a failure, with
 * its warning and "issue" event; "mta" events when the name changes; availability from the local addresses or the
 * external MTA table, `assign` to the pool its address selects, `usable` by the message's addresses or pool, `save`
 * of forced-error counts and its address, `used`, `cleanup` and `release` of its pairs), `Pools` and `Pool` (the
 * default pool first, then the configured ones, a name index that a later pool takes over; `get` by id, name and
 * address, the default pool for an address no pool lists; `refresh` of the pools named by the settings, then every
 * available MTA to the pool of its address; a pool without available MTA says "noip"; bounded round-robin `cleanup`
 * of pools without addresses, MTAs, pairs, pauses, parking or monitors), the watcher lists `Watchers`,
 * `MtaWatchers` and `PoolWatchers`, `MtaIp` (one sending MTA towards one remote IP: the throttle of the system read
 * through the `Sender` view of each domain-group pair, every decision on the root loop's cached time and without
 * allocation; the ten per-second rings; offline after a failure that is not individual, four strange ones in a row
 * tolerated, back online with the next connection that is greeted and answers EHLO, the next delivery or `revive`,
 * "offline"/"online" to its monitors and `blocked`/`unblocked` to its pairs once per change; what an idle
 * connection does next, with the TLS decision for messages it cannot carry; queue runs coalesced through one idle
 * watcher), `Pipes` (its connections in creation order, counted by state and tag, a closed one still counted
 * against the connection limits until its session ended, fill-to-minimum `enqueue`, the close policies that never
 * cut a delivery, a connection still being set up closed when a release leaves it nothing to carry) and `Security`
 * (its TLS memory: per host name, case-blind, the certificate and cipher last seen; a failed handshake remembered
 * for 300 s, during which new connections skip STARTTLS unless their smarthost takes credentials), `MtaDomainGroup`
 * (one MTA towards one domain group, the limits view `Sender` of its `MtaIp`s: the effective capacity laid from the
 * defaults, the pool's and local IP's rules merged with the group's, the schedule, the best (pool, alias) and
 * (address, alias) rules by precedence and id, and the flood response in force, stored value by value with atomic
 * stores only when it changed, then a reschedule and a "capacity" event; its queue limited to maxqueue or the
 * per-minute domain rate; `mayConnect` over all its remote IPs; the priority of the best level with an online
 * remote IP, "offlinegroup" with "until" whenever all are offline and "onlinegroup" once back; `active` for that
 * level only; "overflown"/"flushed"; release, merge into another group's pair with its tag parking, and `used`
 * while a pipe of it lives; its flood reduction `Reduced`: a flood reply the pipe reports, when the installed
 * settings still hold its response, writes the "[FLOOD] '" line, lays the response's limits over the capacity at
 * once and pauses the queue for the response's pause (at least 1 s, the connections still connecting closed), then
 * one timer moves it on: the queue unpaused with a limit of 5 for the reduced phase, then the capacity recomputed,
 * and the limit of 5 kept when nothing was delivered since the pause; a delivery while the queue is paused restores
 * its limit and unpauses it ("[RECOVERED] '", "normalized") without ending the phases; the console's `revive` ends
 * the running phase; "reduced" events on each step; a reduction taken over in a merge keeps its timer and its
 * lowered limits, and the flood replies of connections made for the replaced pair go to the pair that took over),
 * the "capacity" events (`Events::Capacity`) of a pool, an MTA and their pairs with groups: the identity, the
 * setting's keys, "sources" (the built-in defaults with every key, each stored capacity the settings still hold
 * with "id" and "name", and during a reduction the flood response with its "pattern" and "type") and, while a
 * reduction is in force, "reduced"; the pair's `Schedule` (the warm-up of the pair: the highest day its address
 * reached towards any of the group's names, never lower, the due steps of the domain schedules and of the (address,
 * domain) schedules each laid over the built-in defaults, alias after alias; a setting is laid over the pair only
 * when a step applies to it; the pair reported seen to the saver once), `NextDelivery` (the search of an idle
 * connection over its MtaIp's pairs in order: a pair's own queue, its pool's pair's queue, its group's fractured
 * queue for the MTA's address, later pairs only at the level found so far or better, a later find replacing the
 * earlier one, which goes back to its domain; a pair whose next attempt lies beyond the connection's idle time, 0
 * meaning an hour, is not searched; what the queue processor would refuse stays: a pair of addresses tried before,
 * leaving the addresses of a greylisted attempt while they exist, a message the connection cannot carry) with the
 * lists `MtaDomainGroups`, `PoolDomainGroup` (a pool towards a domain group: its queue limited to one minute of
 * sending by the pool's available MTAs and never more than maxqueue, its capacity from the default, the pool's rule
 * merged with the group's, where a limit the rule leaves unset is the group's, and the (pool, alias) rules, the
 * later alias winning; kept a minute after its group gained a domain) with `PoolDomainGroups`, `PoolIp` (a pool
 * towards a remote IP over the pairs of every MTA of the pool, available or not) and the watcher lists
 * `MtaDomainWatchers` and `PoolDomainWatchers`; `Pipe`, one outgoing connection shared by the main loop and one
 * SMTP worker: the two 8-bit flag words of `InstructionQueue` (connect, deliver, idle, close to the worker; awake,
 * ready, lost, destroy back; set by compare-and-swap, taken lowest bit first, a wake-up through the worker's
 * context or the pool's report queue only for a newly set bit), the states created, connecting, idle, delivering,
 * closed, one one-shot timer on the worker for the scheduled connect, the scheduled send and the idle time (0 is an
 * hour), `update` on every ready or lost report (an unfinished message back to its domain, deliveries, the last
 * flood match and the last failure to the MtaIp and the pair, a failure of no message to the first message
 * waiting), the session's results appended on the worker at once (delivered with the reply and "dsn", the three
 * failure forms with the matched response rules' actions and "patterns-triggered", reschedule to the outbox, RSET
 * or close after a failed message), `usable` (the MTA, the connection limits, the same smarthost and credentials,
 * then `secure`) and `secure` (the capacity's and the message's TLS demand); its time and byte count are atomic,
 * since the schedulers and the booking read them while the worker writes; without an installed session factory a
 * connection fails as refused; `Facts`, the `Result::Connection` view of results; the TLS records `Certificate`
 * (the server certificate, verified or not, its JSON and remaining validity), `Cipher` and `X509Name`, built on the
 * worker after the handshake, both dropped when either fails, and shared read-only; the SMTP layer's side of a
 * pipe: `Smtp::Sender` (the session's callbacks and the sending context it reads; it counts itself among its pair's
 * live connections) and `Smtp::Session` (an outgoing session as its pipe drives it, made by the `Session::Factory`
 * that the SMTP layer installs, so the delivery state never links that layer); pauses and forced errors of the
 * sending nodes: the pause sets of the six MTA and pool forms (`Paused`, the rows of this server before the
 * every-server rows, a pair with a domain group alias by alias), `PauseChanges` with the whole-delivery flag told
 * only over a node's tag pauses, `Errors::changes` ("unblocked" then "blocked"); `Mtas`, `Mta`, `MtaIp` and
 * `MtaDomainGroup` `refresh` (the MTA refreshes its pairs with remote IPs, then with groups, then itself; paused
 * for all messages it releases its pairs, otherwise flushes its own "from:<address>" parking; tag entries go with
 * their tag; a pair with a group pauses its queue exactly while `paused(true)`, which counts a flood pause and the
 * pairs with the remote IPs of its current priority), `parking` ("from:<address> tag:<tag>", "from:<address>
 * to:<group> tag:<tag>", qos 0, the root as handler; an MTA whose name lookup failed for now parks everything in
 * its own), `parked` and `inmemory`; `Pool::paused` (a configured pool without an available MTA) and
 * `PoolIp::paused`, which `MtaIp::paused` asks; the watcher list `MtaIpWatchers`; the pauses, forced errors and
 * parking of the pool nodes: `Pools::refresh` over every pool, `Pool::refresh` (its pairs first, then its own set;
 * a pool that is paused, by its rows or because none of its configured addresses has an available MTA, lets its
 * MTAs and pairs drop their messages, otherwise its own parking queue "from:<pool>" is flushed; tag holders
 * "from:<pool> tag:<tag>" go with their pause, and every paused tag is released), `PoolIp::refresh` (tag releases,
 * then the MtaIps of the pool towards the IP let go of everything while it is paused with its parents),
 * `PoolDomainGroup::refresh` (tag holders "from:<pool> to:<group> tag:<tag>", its queue paused by its own set only,
 * never by its pool's) and the forced errors of the pool and its pairs with their "unblocked"/"blocked" events
 * (`Errors::changes`); `parking` by the first paused tag of the message, `parked` and `inmemory`; `PoolIpWatchers`
 * (the root, the pool's pair, its pool and the remote IP); the catch-ups of the sending side: `Mta::catchup` and
 * `Mtas::catchup` (the MTA's pauses and forced errors, untagged then by tag, a tag monitor only its own tag's, with
 * its pairs on request), `MtaDomainGroup::catchup` and `MtaDomainGroups::catchup` (a reduction in force, its
 * pauses, forced errors, "offlinegroup" while blocked, with its remote IPs' pairs in priority order on request),
 * `MtaIp::catchup` (its pauses, its offline state), `MtaIp::onConnected` (then per served group "domain" with
 * "expire", the group pair's and the domain group's state, the remote IP's, the MTA's without its parts, the
 * root's), `MtaDomainGroup::onConnected` ("ip" per remote IP's pair by priority with "expire" and "weight", each
 * followed by that pair's and its remote IP's state, or "issue" {"type":"noip"}; "capacity"; its state with its
 * parts, the domain group's with its names, the MTA's, the root's) and `Mta::onConnected` ("capacity" of the
 * defaults, the pool's and the address's rules; its state with its pairs, the root's, the domain groups', the
 * remote IPs'), `Errors::sendto` shared by every node's catch-up; the per-second "counters" of the sending nodes
 * from `MtaIpCounters` (the pair's ten rings, live its connections), `MtaDomainCounters` (its forced errors, its
 * remote IPs' pairs by priority under "ips", live its queue and parked messages) and `MtaCounters` (messages
 * without recipients, every pair with a remote IP once, "domains" by group name over the groups that hold domains,
 * live the parked and queued messages of the MTA and its pairs), all made of the shared blocks of `Counters` (an
 * MTA x IP pair, a pair with a domain group, an MTA; all tags or one); the catch-ups of the pool nodes:
 * `Pool::catchup` and `Pools::catchup` (the pool's pauses and forced errors, a tag monitor only its own tag's,
 * "issue" {"type":"noip"} without an available MTA, on request every pair in full, whatever the tag),
 * `PoolIp::catchup` (its pauses), `PoolDomainGroup::catchup` and `PoolDomainGroups::catchup` (its pauses and forced
 * errors), `Pool::onConnected` (its state with its pairs, every MTA of it, available or not, the pairs with groups
 * once more for a monitor of one tag, the root's, "capacity" of the defaults and the pool's rule),
 * `PoolIp::onConnected` (the MTAs' pairs with its remote IP, its own, the remote IP's, the pool's, the root's) and
 * `PoolDomainGroup::onConnected` (its own, the domain group's with its names, the available MTAs', the root's, its
 * own "capacity" last); the per-second "counters" of the pool nodes from `PoolIpCounters` (the pairs of the pool's
 * MTAs, available or not, with the remote IP, by MTA), `PoolDomainCounters` (the available MTAs' own counts and
 * pairs with the group and their remote IPs' pairs, "ips" one item per pair, so two MTAs reaching one remote IP
 * give two; live the pool pair's queue and parking) and `PoolCounters` (the available MTAs with every pair,
 * "domains" by group name regardless of case over the groups that hold domains, live the pool pairs' queues and
 * parking and the pool's own parking; never an MTA's own queue), of the same blocks.
 *
 * It links: status_base, threads, email, result, rabbitmq, rewrites, responses, status_cluster, local, database,
 * capacity, config, dns, network, mime, openssl, foundation_event, foundation_json.
 */
#include "capacity/reduced.h"
#include "database/atomicsharedpointer.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "result/connection.h"
#include "status/pipes/instructionqueue.h"
#include "status/pipes/smtpsender.h"
#include "status/pipes/smtpsession.h"
#include "status/queues/deliverable.h"
#include "threads/reportable.h"
#include "threads/worker.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace Capacity
{
class Connection;
class Flags;
class Security;
} // namespace Capacity

namespace Email
{
class Deliverable;
class Security;
} // namespace Email

namespace Norvander::JSON
{
class Value;
}

namespace Result
{
class Failure;
class Success;
} // namespace Result

namespace Status
{

class Certificate;
class Cipher;
class DomainGroup;
class MtaDomainGroup;
class MtaInfo;
class MtaIp;
class Root;
class Tag;
class Tags;
class PipeProbe;

/**
 * One outgoing SMTP connection from one sending MTA to one remote IP: the
 * one object that the main loop and an SMTP worker share. The main loop
 * decides what the connection does next (connect, deliver one message or a
 * short run of them, close) and the worker's SMTP session carries it out and
 * reports back (awake, ready, lost, gone); each direction is one flag word of
 * single bits, changed atomically, and the other side is woken only for a
 * newly set bit. Outcomes are appended to the message on the worker at once;
 * what the delivery state must learn waits in the pipe until the next ready or
 * lost report, which a run sends once, after its last message or its first
 * trouble.
 *
 * Its `MtaIp` creates it, lists it and hands it to a worker; the pipe deletes
 * itself on the main loop once the worker reported its last act. Main-loop
 * operations and worker operations are marked; only the run has a lock.
 */
class Pipe : public Norvander::Event::TimerHandler, public Threads::Worker, public Smtp::Sender, public Reportable
{
public:
    /// What the main loop asks of the worker, one bit each.
    enum class Instruction : uint8_t
    {
        connect = 1,
        deliver = 2,
        idle = 4,
        close = 8,
    };

    /// What the worker tells the main loop, one bit each.
    enum class Report : uint8_t
    {
        awake = 1,
        ready = 2,
        lost = 4,
        destroy = 8,
    };

    /// What the worker's timer is running for.
    enum class Timeout : uint8_t
    {
        connect = 0,
        delivery = 1,
        idle = 2,
    };

    /// The connection's state as the main loop sees it. Inside the class this name hides the namespace.
    enum class Status : uint8_t
    {
        created = 0,
        connecting = 1,
        idle = 2,
        delivering = 3,
        closed = 4,
    };

    /**
     * What the results built on the worker read of this connection: the worker loop's time, the pair of
     * addresses, the session's AUTH record and counts, the JSON of the TLS records and the capacity flags.
     * Made on the stack around one result; every call reads the pipe anew.
     */
    class Facts : public Result::Connection
    {
    public:
        explicit Facts(const Pipe *pipe) : _pipe(pipe) {}
        ~Facts() override = default;

        double now() const override;
        const Norvander::Dns::IpAddress &from() const override;
        const Norvander::Dns::IpAddress &to() const override;
        Norvander::JSON::Value authentication() const override;
        Norvander::JSON::Value cipher() const override;
        Norvander::JSON::Value certificate() const override;
        uint64_t messages() const override;
        uint64_t bytes() const override;
        uint64_t dataBytes() const override;
        const Capacity::Flags &flags() const override;

    private:
        const Pipe *_pipe;
    };

    /// Main loop. Counts one more outgoing SMTP connection; connects no earlier than `time`.
    Pipe(Root *root, const std::shared_ptr<MtaInfo> &mtainfo, MtaIp *mtaip, double time,
         const Norvander::Dns::Hostname &hostname, const Email::Smarthost &smarthost, MtaDomainGroup *group,
         const Tags &tags);
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;

    /// Worker: the timer fired.
    void onExpired() override;
    /// Worker: the first call starts the pipe on this worker, later calls handle one instruction bit.
    void process(Threads::Context *context) override;
    /// Main loop, only from the destroy report. Puts the messages still queued back at once.
    ~Pipe() override;

    /// Worker, the session's reports.
    void onConnected(const Smtp::Client *client, const Smtp::Features &features) override;
    void onSecured(const Smtp::Client *client, const Norvander::Network::TcpSocket *socket) override;
    void onSecureFailed(const Smtp::Client *client, const Norvander::Network::TcpSocket *socket) override;
    void onConfirmedDelivery(const Smtp::Client *client, const Smtp::Multiline &reply) override;
    void onUnconfirmedDelivery(const Smtp::Client *client) override;
    void onReusable(const Smtp::Client *client) override;
    void onInvalid(const Smtp::Client *client) override;
    void onReset(const Smtp::Client *client) override;
    void onPatterns(const Smtp::Client *client, const Smtp::Answer &answer,
                    const std::shared_ptr<const Responses::Matches> &matches) override;
    void onCapacity(const Smtp::Client *client, const Smtp::Answer &answer, const Capacity::Reduced *reduced) override;
    void onClosed(Smtp::Client *client) override;
    void onLost(Smtp::Client *client) override;
    void onError(const Smtp::Client *client, Result::State state, Result::Internal internal) override;
    void onError(const Smtp::Client *client, Result::State state, Result::Type type,
                 const Smtp::Multiline &reply) override;
    void onError(const Smtp::Client *client, Result::State state, Result::Type type, const char *text,
                 size_t length) override;
    void onReschedule(const Smtp::Client *client, long seconds) override;

    /// Main loop: handles one report bit.
    void report() override;

    /// Main loop: hands one message to an idle connection; false, and nothing changed, otherwise.
    bool send(const Email::Deliverable &deliverable, const Tags &tags, double time);
    /// The most messages one hand-over gives a connection: the first and those that follow it.
    static constexpr size_t runlength = 4;
    /**
     * Main loop, right after `send`: one more message of the same tags for the worker to start after the one in
     * hand, without a ready report in between; false, and nothing changed, when the run is full.
     */
    bool extend(const Email::Deliverable &deliverable);
    /// Main loop: asks the connection to close; the pipe is told nothing more. Always true.
    bool close();
    /// Main loop: sets an instruction bit.
    void transfer(const Instruction &instruction);
    /// Main loop: a message assigned to this connection waits in its own queue.
    void append(const Email::Deliverable &deliverable);

    /// Main loop: whether this open connection may carry the message.
    bool usable(const Email::Deliverable &deliverable, const Capacity::Connection &connection, bool check) const;
    /// Main loop: whether the TLS of this connection meets the message's and the capacity's demand.
    bool secure(const Norvander::Dns::Hostname &hostname, const Email::Security &message,
                const Capacity::Security &capacity) const;

    /// Main loop: the first message waiting in the connection's own queue (a copy), empty when none.
    Email::Deliverable front() const;
    /// Main loop: drops the first waiting message, if any.
    void pop();
    /// Main loop: the messages waiting in the connection's own queue.
    size_t queue() const;
    /// Those that carry the tag.
    size_t queue(const Tag &tag) const;
    /// Calls back with (tag, 1) for every tag of every waiting message; returns the number of messages.
    size_t queue(const std::function<void(const Tag &, size_t)> &callback) const;
    /// Main loop: drops waiting messages without putting them back; the others keep their order.
    void release();
    void release(const Tag &tag);
    void release(const DomainGroup *group);
    void release(const Tag &tag, const DomainGroup *group);

    /// Main loop: what the connections list and the scheduler read.
    Status state() const;
    /// The scheduled connect or send time, or the moment the connection became idle.
    double time() const;
    /// Messages handed to this connection.
    uint64_t handed() const;
    /// The session's byte count as last copied on the worker.
    uint64_t sent() const;
    /// The part of `sent` that the MtaIp already counted.
    uint64_t counted() const;
    void counted(uint64_t bytes);
    /// The TLS handshake failed on this connection.
    bool securefailed() const;
    /// Any thread: the response rules that matched the connection's last unexpected reply; may be null.
    std::shared_ptr<const Responses::Matches> matches() const;

    /// Worker, read by the results it builds: the worker loop's current time.
    double now() const;
    /// The session's AUTH mechanism; null while there is no session.
    const Norvander::JSON::Value &authentication() const;
    /// Messages started, bytes written and the last message's data size; 0 while there is no session.
    uint64_t messages() const;
    uint64_t bytes() const;
    uint64_t dataBytes() const;
    /// Any thread: the TLS records of the connection, null before it is secured.
    std::shared_ptr<const Cipher> cipher() const;
    std::shared_ptr<const Certificate> certificate() const;

private:
    using Norvander::Event::TimerHandler::onExpired;
    /// Tests reach the worker's timer and the flag words through it.
    friend class PipeProbe;

    void reportAwake();
    void reportReady();
    void reportConnected();
    void reportIdle();
    void reportLost();
    bool update(const Status &status);

    void start(Threads::Context *context);
    void processConnect();
    void processDelivery();
    void processIdle();
    void processClose();
    void report(const Report &report);
    void setTimeout(double seconds, Timeout reason);
    void setIdle(double seconds);
    void doConnect();
    void doDelivery();
    void doTimeout();
    /// Worker, once the message in hand is done: starts the next one of the run while nothing went wrong.
    bool proceed();
    /// Main loop: takes back the messages of the run the worker did not start and returns them to their domains.
    void withdraw();
    /// Main loop: drops the run's messages that `drop` picks (out of the lock), as a release drops queued ones.
    void dropRun(const std::function<bool(const Email::Deliverable &)> &drop);
    /// Applies the stored response matches to the last failure.
    void applyPatterns();
    /// Worker: stores a failure, matches it and appends it to the message in hand.
    void fail(const std::shared_ptr<Result::Failure> &failure);
    /// Worker: the message in hand was delivered.
    void delivered(const Result::Success &success);
    /// Worker: the connection ended without a close being asked for.
    void lost();
    /// Worker: the session's announced name, empty without one.
    std::string greeting() const;
    /// Main loop: a connection limit is reached, so the connection takes no further message.
    bool exhausted() const;

    Root *_root = nullptr;
    /// Set once by the worker before its awake report; the main loop reads it only after that report.
    Threads::Context *_context = nullptr;
    Status _state = Status::created;
    Timeout _reason = Timeout::connect;
    InstructionQueue<Report> _reports;
    InstructionQueue<Instruction> _instructions;
    std::atomic<uint64_t> _delivered{0};
    /// Read by the main loop's schedulers while the worker's idle mark writes it.
    std::atomic<double> _time{0.0};
    Email::Deliverable _slot;
    AtomicSharedPointer<const Responses::Matches> _matches;
    std::shared_ptr<Result::Failure> _failure;
    bool _appended = false;
    Capacity::Match _flood;
    bool _tls = false;
    bool _dsn = false;
    bool _securefailed = false;
    AtomicSharedPointer<const Cipher> _cipher;
    AtomicSharedPointer<const Certificate> _certificate;
    uint64_t _handed = 0;
    /// Read by `usable` and the booking while a connection lost in idle writes it.
    std::atomic<uint64_t> _sent{0};
    uint64_t _counted = 0;
    /// Closed by the main loop with its socket maybe still open: counted by the pair's connections until the end.
    bool _closing = false;
    std::deque<Email::Deliverable> _queue;
    /// The messages handed with the one in `_slot`: the main loop adds and takes back, the worker starts them.
    std::mutex _runlock;
    std::deque<Email::Deliverable> _run;
    /// Messages of the run the worker started since the last report.
    std::atomic<uint64_t> _started{0};
    /// The session as long as the pipe drives it; null after the pipe asked it to close.
    Smtp::Session *_client = nullptr;
    /// Owns the session until it reported its end, also after the pipe let go of it.
    std::unique_ptr<Smtp::Session> _session;
    Norvander::Event::TimerWatcher _timer{nullptr, 0.0, 0.0, this};
};

} // namespace Status

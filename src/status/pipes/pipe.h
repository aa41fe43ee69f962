#pragma once
/*
 * The outgoing connections of the delivery state (namespace `Status`, the library status_pipes): `Pipe`, one outgoing
 * connection shared by the main loop and one SMTP worker: the two 8-bit flag words of `InstructionQueue` (connect,
 * deliver, idle, close to the worker; awake, ready, lost, destroy back; set by compare-and-swap, taken lowest bit
 * first, a wake-up through the worker's context or the pool's report queue only for a newly set bit), the states
 * created, connecting, idle, delivering, closed, one one-shot timer on the worker for the scheduled connect, the
 * scheduled send and the idle time (0 is an hour), `update` on every ready or lost report (an unfinished message back
 * to its domain, deliveries, the last flood match and the last failure to the MtaIp and the pair, a failure of no
 * message to the first message waiting), the session's results appended on the worker at once (delivered with the reply
 * and "dsn", the three failure forms with the matched response rules' actions and "patterns-triggered", reschedule to
 * the outbox, RSET or close after a failed message), `usable` (the MTA, the connection limits, the same smarthost and
 * credentials, then `secure`) and `secure` (the capacity's and the message's TLS demand); its time and byte count are
 * atomic, since the schedulers and the booking read them while the worker writes; without an installed session factory
 * a connection fails as refused; `Pipes` (the connections of one `MtaIp` in creation order, counted by state and tag, a
 * closed one still counted against the connection limits until its session ended, fill-to-minimum `enqueue`, the close
 * policies that never cut a delivery, a connection still being set up closed when a release leaves it nothing to
 * carry); `Facts`, the `Result::Connection` view of results; the SMTP layer's side of a pipe: `Smtp::Sender` (the
 * session's callbacks and the sending context it reads; it counts itself among its pair's live connections) and
 * `Smtp::Session` (an outgoing session as its pipe drives it, made by the `Session::Factory` that the SMTP layer
 * installs, so the delivery state never links that layer). What a connection reaches above it (its `MtaIp`, the pair
 * with the domain group, the root) it reaches through the interfaces of owner.h.
 *
 * It links: status_security, status_base, threads, email, result, responses, database, capacity, global,
 * foundation_event, foundation_logging, foundation_json.
 */
#include "capacity/reduced.h"
#include "database/atomicsharedpointer.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "result/connection.h"
#include "status/base/deliverable.h"
#include "status/pipes/instructionqueue.h"
#include "status/pipes/owner.h"
#include "status/pipes/smtpsender.h"
#include "status/pipes/smtpsession.h"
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
class MtaInfo;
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
    Pipe(PipeRoot *root, const std::shared_ptr<MtaInfo> &mtainfo, PipeOwner *mtaip, double time,
         const Norvander::Dns::Hostname &hostname, const Email::Smarthost &smarthost, PipePair *group,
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

    PipeRoot *_root = nullptr;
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
    /// Written by the main loop; read by the worker too, when a refusal asks whether the session may go on.
    std::atomic<uint64_t> _handed{0};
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

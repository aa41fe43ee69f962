// One outgoing connection, shared by the main loop and its SMTP worker: the two flag words, the worker's timer, the
// session's reports and what the main loop does with them.
#include "status/pipes/pipe.h"
#include "capacity/setting.h"
#include "email/handler.h"
#include "email/message.h"
#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "responses/matches.h"
#include "responses/pattern.h"
#include "result/failure.h"
#include "result/success.h"
#include "smtp/answer.h"
#include "smtp/features.h"
#include "status/base/tags.h"
#include "status/pipes/pipes.h"
#include "status/security/certificate.h"
#include "status/security/cipher.h"
#include "threads/connections.h"
#include "threads/context.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <strings.h>

namespace Status
{

namespace
{

/// A pipe made without a pair towards a domain group reads the built-in limits.
const Capacity::Connection *limits(PipePair *group)
{
    // Static, so the pointer handed to the base class stays valid for as long as any pipe may read
    // it.
    static const Capacity::Connection defaults;
    return group != nullptr ? &group->connection() : &defaults;
}

/// A TLS handshake with the remote IP that failed not long ago keeps the next connections from trying it.
bool skipping(PipeOwner *mtaip, const Email::Smarthost &smarthost)
{
    // Without an owner there is no record of failed handshakes, so STARTTLS is not skipped.
    return mtaip != nullptr && mtaip->nostarttls(smarthost);
}

/// An idle time of 0 stands for an hour: an idle connection is never kept for ever.
double idletime(double seconds)
{
    return seconds == 0.0 ? 3600.0 : seconds;
}

bool named(const Email::Smarthost &smarthost)
{
    const char *text = smarthost.hostname().utf8();
    return text != nullptr && *text != '\0';
}

bool credentials(const Email::Smarthost &smarthost)
{
    // Both parts are needed: a user name without a password counts as no credentials at all.
    return smarthost.username() != nullptr && smarthost.password() != nullptr;
}

/// Whether a message's smarthost and a connection's smarthost allow the one to travel over the other.
bool compatible(const Email::Smarthost &message, const Email::Smarthost &connection)
{
    // Two sides without a smarthost match, one side alone never does. Host names compare without
    // regard to case, user names and passwords exactly. A message with only a user name still fits
    // a connection without credentials, as neither side has a full pair.
    bool a = named(message), b = named(connection);
    if (!a && !b) return true;
    if (a != b) return false;
    if (strcasecmp(message.hostname().ascii(), connection.hostname().ascii()) != 0) return false;
    if (message.port() != connection.port()) return false;
    bool ca = credentials(message), cb = credentials(connection);
    if (!ca && !cb) return true;
    if (ca != cb) return false;
    return strcmp(message.username(), connection.username()) == 0 &&
           strcmp(message.password(), connection.password()) == 0;
}

const Norvander::JSON::Value &nothing()
{
    // `Pipe::authentication` returns a reference, so the empty value must outlive the call.
    static const Norvander::JSON::Value empty;
    return empty;
}

} // namespace

double Pipe::Facts::now() const
{
    return _pipe->now();
}

const Norvander::Dns::IpAddress &Pipe::Facts::from() const
{
    return _pipe->mtaip()->from();
}

const Norvander::Dns::IpAddress &Pipe::Facts::to() const
{
    return _pipe->mtaip()->to();
}

Norvander::JSON::Value Pipe::Facts::authentication() const
{
    return _pipe->authentication();
}

Norvander::JSON::Value Pipe::Facts::cipher() const
{
    // The local shared pointer keeps the record alive while it is read, even if the stored one is
    // replaced meanwhile.
    auto record = _pipe->cipher();
    return record != nullptr ? record->json() : Norvander::JSON::Value();
}

Norvander::JSON::Value Pipe::Facts::certificate() const
{
    auto record = _pipe->certificate();
    return record != nullptr ? record->json() : Norvander::JSON::Value();
}

uint64_t Pipe::Facts::messages() const
{
    return _pipe->messages();
}

uint64_t Pipe::Facts::bytes() const
{
    return _pipe->bytes();
}

uint64_t Pipe::Facts::dataBytes() const
{
    return _pipe->dataBytes();
}

const Capacity::Flags &Pipe::Facts::flags() const
{
    return _pipe->connection().flags;
}

Pipe::Pipe(PipeRoot *root, const std::shared_ptr<MtaInfo> &mtainfo, PipeOwner *mtaip, double time,
           const Norvander::Dns::Hostname &hostname, const Email::Smarthost &smarthost, PipePair *group,
           const Tags &tags)
    : Smtp::Sender(mtainfo, mtaip, smarthost, hostname, group, limits(group), tags, skipping(mtaip, smarthost)),
      _root(root), _time(time)
{
    // Counted from construction, before any socket exists; the destructor takes the same one off
    // again.
    if (auto *connections = root->connections(); connections != nullptr) connections->outgoing(1);
}

Pipe::~Pipe()
{
    if (auto *connections = _root->connections(); connections != nullptr) connections->outgoing(-1);
    // Gives back what `close` added to the count of closing connections, so the owner and its
    // pipes must still exist here.
    if (_closing) mtaip()->pipes().closing(-1);
    // the worker reported its end: the run is the main loop's alone
    for (auto &deliverable : _run)
        _queue.push_back(std::move(deliverable));
    _run.clear();
    while (!_queue.empty())
    {
        Email::Deliverable deliverable = std::move(_queue.front());
        _queue.pop_front();
        // Messages that waited for this connection were not sent over it, so each goes back to its
        // domain instead of being dropped with the pipe.
        deliverable.domain()->requeue(deliverable.message(), true);
    }
    _timer.stop();
}

// ---- the hand-over ----

void Pipe::transfer(const Instruction &instruction)
{
    // Before the awake report the worker is not known; the awake report answers what was asked meanwhile.
    if (_instructions.set(instruction) && _state != Status::created) _context->transfer(this);
}

void Pipe::report(const Report &report)
{
    // Only a newly set bit wakes the main loop. As `report()` takes one bit per call, two
    // different bits bring two wake-ups, and a bit set twice before it is taken brings one.
    if (_reports.set(report)) _context->report(this);
}

void Pipe::process(Threads::Context *context)
{
    // The first call on the worker carries no instruction: it only makes the context known.
    // Everything below relies on `_context` being set.
    if (_context == nullptr) return start(context);
    auto bit = static_cast<uint8_t>(_instructions.take());
    switch (bit)
    {
    case 0:
        return;
    case static_cast<uint8_t>(Instruction::connect):
        return processConnect();
    case static_cast<uint8_t>(Instruction::deliver):
        return processDelivery();
    case static_cast<uint8_t>(Instruction::idle):
        return processIdle();
    case static_cast<uint8_t>(Instruction::close):
        return processClose();
    default:
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "message appears in child thread with status " << static_cast<unsigned>(bit) << std::endl;
    }
}

void Pipe::report()
{
    auto bit = static_cast<uint8_t>(_reports.take());
    switch (bit)
    {
    case 0:
        return;
    case static_cast<uint8_t>(Report::awake):
        return reportAwake();
    case static_cast<uint8_t>(Report::ready):
        return reportReady();
    case static_cast<uint8_t>(Report::lost):
        return reportLost();
    case static_cast<uint8_t>(Report::destroy):
        // The last thing that happens to a pipe: the worker has let go of it, and nothing may
        // touch a member after this line.
        delete this;
        return;
    default:
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "Pipe::report with status " << static_cast<int>(_state) << std::endl;
    }
}

// ---- worker ----

void Pipe::start(Threads::Context *context)
{
    _context = context;
    // The main loop answers with a connect instruction, or with a close when the pipe was closed
    // in the meantime.
    report(Report::awake);
}

void Pipe::processConnect()
{
    // With a planned time of 100.0 and a clock at 97.5 the timer runs for 2.5 seconds; at 100.0 or
    // later the connection is opened at once.
    double wait = _time.load() - now();
    if (wait <= 0.0) return doConnect();
    setTimeout(wait, Timeout::connect);
}

void Pipe::processDelivery()
{
    // The connection may have been lost while the instruction was on its way. The message stays in
    // the slot, and `update` requeues it when the main loop handles the lost report.
    if (_client == nullptr) return;
    double wait = _time.load() - now();
    if (wait <= 0.0) return doDelivery();
    // The message is not due yet. The session is told how long it will wait, and the timer set
    // next replaces the idle timeout, which would otherwise close the connection first.
    _client->idle(wait);
    setTimeout(wait, Timeout::delivery);
}

void Pipe::processIdle()
{
    if (_client != nullptr) _client->idle();
}

void Pipe::processClose()
{
    _timer.stop();
    // No session is left that could report its end, either because none was opened or because
    // `lost` dropped it, so the pipe asks for its destruction itself.
    if (_client == nullptr) return report(Report::destroy);
    // Let go first: a session that reports its close at once must find the close asked for.
    Smtp::Session *client = _client;
    _client = nullptr;
    client->close();
}

void Pipe::setTimeout(double seconds, Timeout reason)
{
    // One timer serves all three waits, so a new one cancels the one before, and `_reason` must
    // name the wait that is now running.
    _reason = reason;
    _timer.stop();
    _timer.set(seconds, 0.0);
    _timer.start(_context->loop()->loop());
}

void Pipe::setIdle(double seconds)
{
    // From here `_time` holds when the idle time began. It lies in the past for a following
    // delivery unless `send` stores a later time.
    _time.store(now());
    setTimeout(idletime(seconds), Timeout::idle);
}

void Pipe::onExpired()
{
    switch (_reason)
    {
    case Timeout::connect:
        return doConnect();
    case Timeout::delivery:
        return doDelivery();
    case Timeout::idle:
        return doTimeout();
    default:
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning)
            << "onExpired with reason " << static_cast<unsigned>(_reason) << std::endl;
    }
}

void Pipe::doConnect()
{
    _timer.stop();
    // The session is made once per pipe; a second request to connect does nothing while it exists.
    if (_session != nullptr) return;
    const Smtp::Session::Factory *factory = Smtp::Session::factory();
    if (factory == nullptr)
    {
        // Nothing can open the connection: it fails as a refused one would.
        fail(std::make_shared<Result::Failure>(Result::State::Connect, Result::Internal::ConnectRefused, Facts(this)));
        return report(Report::lost);
    }
    // `_session` owns the session, while `_client` is a plain pointer that doubles as a mark: it
    // is null once a close was asked for or the connection was lost, even while the session still
    // exists.
    _session = factory->create(_context, _context->smtp(), this);
    _client = _session.get();
}

void Pipe::doDelivery()
{
    // For a message whose channel is gone, `onReusable` finds the slot filled, so `proceed`
    // refuses to go on and the main loop gets a ready report, on which `update` empties the slot.
    _timer.stop();
    if (_client == nullptr || _slot.empty()) return;
    // No transaction for a message whose channel is gone: the broker gives it out again. The slot goes back unsent
    // and the delivery state lets go of it.
    if (_slot.message()->origin().gone()) return onReusable(nullptr);
    _client->send(_slot);
}

void Pipe::doTimeout()
{
    _timer.stop();
    // The pipe keeps its session, so the close it reports counts as a loss.
    if (_client != nullptr) _client->close();
}

double Pipe::now() const
{
    // The time of the worker's loop, available only after `start` stored the context.
    return _context->loop()->now();
}

const Norvander::JSON::Value &Pipe::authentication() const
{
    return _session != nullptr ? _session->authentication() : nothing();
}

uint64_t Pipe::messages() const
{
    return _session != nullptr ? _session->messages() : 0;
}

uint64_t Pipe::bytes() const
{
    return _session != nullptr ? _session->bytes() : 0;
}

uint64_t Pipe::dataBytes() const
{
    return _session != nullptr ? _session->dataBytes() : 0;
}

std::string Pipe::greeting() const
{
    return _session != nullptr ? _session->greeting() : std::string();
}

// ---- the session's reports ----

void Pipe::onConnected(const Smtp::Client *, const Smtp::Features &features)
{
    // Once true it stays true: `onSecured` may have set it already, and the features of an
    // encrypted connection need not offer STARTTLS again.
    if (!_tls) _tls = features.starttls();
    _dsn = features.dsn();
    setIdle(connection().connection_maxidletime);
    // Stored before the report, so that the main loop judges the byte limit by the current figure.
    _sent.store(bytes());
    report(Report::ready);
}

void Pipe::onReusable(const Smtp::Client *)
{
    // A close was asked for or the connection is lost, so there is nothing left to offer for
    // reuse.
    if (_client == nullptr) return;
    _sent.store(bytes());
    if (proceed()) return;
    setIdle(connection().connection_maxidletime);
    report(Report::ready);
}

bool Pipe::proceed()
{
    // what went wrong, a reduced capacity and an instruction waiting are for the main loop to see first
    if (_failure != nullptr || _flood.id != 0 || !_slot.empty() || _instructions.value() != 0) return false;
    // Checked between messages only: with a limit of 1000 bytes and 999 sent, one more message
    // starts whatever its size. The message limit needs no check, as `extend` counted the run in
    // `_handed`.
    int limit = connection().connection_maxbytes;
    if (limit != 0 && bytes() >= static_cast<uint64_t>(limit)) return false;
    {
        // The main loop adds to, withdraws from and filters the run under the same lock.
        std::lock_guard lock(_runlock);
        if (_run.empty()) return false;
        _slot = std::move(_run.front());
        _run.pop_front();
    }
    // Added up here and handed to the owner by `update`, since the main loop does not see these
    // starts as they happen.
    _started.fetch_add(1);
    // through the worker's own queue, not from inside the session's report of the last reply
    _instructions.set(Instruction::deliver);
    // Called on the context directly, because `transfer(Instruction)` reads `_state`, which
    // belongs to the main loop. The delivery goes at once, as the time stored for the message
    // before it has passed.
    _context->transfer(this);
    return true;
}

void Pipe::onReset(const Smtp::Client *client)
{
    onReusable(client);
}

void Pipe::lost()
{
    // Must come before the reset: without a session `bytes()` gives 0. The slot, the run and the
    // failure are left for `update`, and the main loop then answers with the close instruction
    // that leads to the destroy report.
    _sent.store(bytes());
    _session.reset();
    _client = nullptr;
    _timer.stop();
    report(Report::lost);
}

void Pipe::onLost(Smtp::Client *client)
{
    // A null client means that `processClose` asked for the end, so this is the expected close and
    // not a loss.
    if (_client == nullptr) return onClosed(client);
    lost();
}

void Pipe::onClosed(Smtp::Client *)
{
    // Still held: the close was not asked for.
    if (_client != nullptr) return lost();
    _sent.store(bytes());
    _session.reset();
    _timer.stop();
    // The main loop may delete the pipe from here on.
    report(Report::destroy);
}

void Pipe::onSecured(const Smtp::Client *, const Norvander::Network::TcpSocket *socket)
{
    // Set before the facts are read, so the connection counts as encrypted even when they cannot
    // be had.
    _tls = true;
    try
    {
        // Both records are built before either is stored, so an exception from the second does not
        // leave a new certificate beside an old cipher.
        auto certificate = std::make_shared<const Certificate>(hostname(), socket);
        auto cipher = std::make_shared<const Cipher>(socket);
        _certificate.store(std::move(certificate));
        _cipher.store(std::move(cipher));
    }
    catch (const std::exception &)
    {
        // A server without a certificate still gives a secured connection, only without facts.
        _certificate.store(nullptr);
        _cipher.store(nullptr);
    }
}

void Pipe::onSecureFailed(const Smtp::Client *, const Norvander::Network::TcpSocket *)
{
    _securefailed = true;
}

void Pipe::delivered(const Result::Success &success)
{
    // A further confirmation for the same message finds the slot empty and is neither recorded nor
    // counted.
    if (_slot.empty()) return;
    _slot.message()->append(mtainfo(), success);
    // The empty slot tells `update` that there is nothing to requeue.
    _slot = Email::Deliverable();
    _delivered.fetch_add(1);
}

void Pipe::onConfirmedDelivery(const Smtp::Client *, const Smtp::Multiline &reply)
{
    // A named copy, because the result is built from a pointer and a length into it.
    std::string text = reply.text();
    delivered(Result::Success(Result::State::Message, Result::Type::Accepted, Facts(this), greeting(), 250, text.data(),
                              text.size(), _dsn));
}

void Pipe::onUnconfirmedDelivery(const Smtp::Client *)
{
    delivered(Result::Success(Result::State::Message, Result::Type::Accepted, Facts(this), greeting(), _dsn));
    // Only the idle time starts again here; the connection is not reported as ready.
    setIdle(connection().connection_maxidletime);
}

void Pipe::fail(const std::shared_ptr<Result::Failure> &failure)
{
    // The order matters: `applyPatterns` reads `_failure` and needs the message still in the slot,
    // and what it adds to the failure must be there before the message records it.
    _failure = failure;
    applyPatterns();
    if (_slot.empty()) return;
    // Tells `update` that a message has taken this failure, so that it is not charged to the first
    // waiting one too.
    _appended = true;
    // 0: the message is to go another way now; the next report puts it back.
    if (_slot.message()->append(mtainfo(), *failure) != 0) _slot = Email::Deliverable();
}

void Pipe::onError(const Smtp::Client *, Result::State state, Result::Internal internal)
{
    fail(std::make_shared<Result::Failure>(state, internal, Facts(this)));
}

void Pipe::onError(const Smtp::Client *, Result::State state, Result::Type type, const Smtp::Multiline &reply)
{
    std::string text = reply.text();
    fail(std::make_shared<Result::Failure>(state, type, Facts(this), greeting(), static_cast<unsigned>(reply.code()),
                                           text.data(), text.size()));
}

void Pipe::onError(const Smtp::Client *, Result::State state, Result::Type type, const char *text, size_t length)
{
    fail(std::make_shared<Result::Failure>(state, type, Facts(this), greeting(), text, length));
}

void Pipe::applyPatterns()
{
    auto matches = _matches.load();
    // Patterns act on a message, so a failure with an empty slot, such as a refused connection,
    // leaves them unapplied.
    if (matches == nullptr || matches->empty() || _slot.empty() || _failure == nullptr) return;
    const auto &message = _slot.message();
    Norvander::JSON::Value document = message->record.value();
    matches->apply(_root->saver(), *_failure, message->nextattempt, document, *_failure);
    // With patterns 3 and 7 matched, the failure carries the list 3, 7 under `patterns-triggered`.
    Norvander::JSON::Value ids(fjson_type_array);
    for (const auto &pattern : matches->patterns())
        ids.append(Norvander::JSON::Value(pattern->id()));
    _failure->set("patterns-triggered", ids);
}

void Pipe::onReschedule(const Smtp::Client *, long seconds)
{
    if (_slot.empty()) return;
    // Neither a delivery nor a failure is recorded; emptying the slot afterwards keeps `update`
    // from requeueing the message as well.
    _slot.message()->reschedule(seconds);
    _slot = Email::Deliverable();
}

void Pipe::onInvalid(const Smtp::Client *)
{
    if (_client == nullptr) return;
    // At a limit the session ends; the pipe keeps it, so its close counts as a loss.
    if (exhausted()) return _client->close();
    _client->reset();
}

void Pipe::onPatterns(const Smtp::Client *, const Smtp::Answer &,
                      const std::shared_ptr<const Responses::Matches> &matches)
{
    _matches.store(matches);
}

void Pipe::onCapacity(const Smtp::Client *, const Smtp::Answer &answer, const Capacity::Reduced *reduced)
{
    if (reduced == nullptr) return;
    // The answer gives its line with a length; the copy adds the terminating zero that `c_str()`
    // promises. The match waits in `_flood` until `update` passes it to the pair on the main loop,
    // and until then it holds back `proceed`.
    std::string line(answer.line(), answer.size());
    _flood = Capacity::Match(reduced->id, line.c_str());
}

// ---- main loop ----

bool Pipe::exhausted() const
{
    // A limit of 0 means none. With a limit of 100 messages the connection is exhausted once 100
    // were handed over, including those of the run that have not started.
    const Capacity::Connection &limits = connection();
    int messages = limits.connection_maxmessages;
    int bytes = limits.connection_maxbytes;
    if (messages != 0 && _handed >= static_cast<uint64_t>(messages)) return true;
    return bytes != 0 && _sent.load() >= static_cast<uint64_t>(bytes);
}

void Pipe::reportAwake()
{
    // The pipe was closed before the worker was known. `close` sent no instruction then, so it
    // goes out now, and the worker, having no session, answers with the destroy report.
    if (_state != Status::created) return transfer(Instruction::close);
    _state = Status::connecting;
    transfer(Instruction::connect);
}

void Pipe::reportReady()
{
    if (_state == Status::closed) return;
    if (_state == Status::connecting) return reportConnected();
    reportIdle();
}

void Pipe::reportConnected()
{
    auto certificate = _certificate.load();
    auto cipher = _cipher.load();
    auto remember = static_cast<long>(connection().connection_featurestime);
    // The facts must not be remembered longer than the certificate lasts: with a feature time of
    // 3600 and 600 seconds remaining, 600 is passed on.
    if (certificate != nullptr) remember = std::min(remember, static_cast<long>(certificate->remaining()));
    mtaip()->onConnected(this, tags(), hostname(), _tls, certificate, cipher, remember);
    // The pair may have closed the connection in that call.
    if (_state == Status::closed) return;
    // Must be set before `onIdle`, because `send` refuses a message in any other state.
    _state = Status::idle;
    mtaip()->onIdle(this, tags());
}

void Pipe::reportIdle()
{
    // Settles the last delivery first. That also takes unstarted messages off `_handed`, so the
    // limit check below counts only what the connection really took.
    if (!update(Status::idle)) return;
    if (exhausted())
    {
        // After a close that was asked for, the worker reports only the destruction, so the owner
        // has to be told of the loss here.
        close();
        mtaip()->onLost(this, tags());
        return;
    }
    mtaip()->onIdle(this, tags());
}

void Pipe::reportLost()
{
    // A pipe closed before has its close instruction already.
    if (!update(Status::closed)) return;
    mtaip()->onLost(this, tags());
    // Sent directly, since `update` has already set the state to closed and `close` would return
    // without doing anything.
    transfer(Instruction::close);
}

bool Pipe::update(const Status &status)
{
    // A message still in the slot was neither delivered nor disposed of by a failure, so it goes
    // back to its domain. This and the withdrawal of the run happen for a closed pipe too, which
    // must not keep messages.
    if (!_slot.empty())
    {
        Email::Deliverable unfinished = std::move(_slot);
        _slot = Email::Deliverable();
        unfinished.domain()->requeue(unfinished.message(), false);
    }
    withdraw();
    // The exchange reads and clears in one step, so a start the worker counts at the same moment
    // is not lost but reported next time.
    if (uint64_t started = _started.exchange(0); started > 0) mtaip()->onStarted(tags(), started);
    if (_state == Status::closed) return false;
    _state = status;
    if (uint64_t count = _delivered.exchange(0); count > 0) mtaip()->onDelivered(this, tags(), count);
    if (_flood.id != 0)
    {
        mtadomaingroup()->reduce(_flood.id, _flood.code, _flood.text);
        _flood = Capacity::Match();
    }
    if (_failure != nullptr)
    {
        // Taken out before the owner hears of it, so that the failure is reported once.
        std::shared_ptr<const Result::Failure> failure = std::move(_failure);
        _failure.reset();
        mtaip()->onError(this, tags(), failure);
        // A failure of no message (connect, greeting, EHLO, TLS) belongs to the first one waiting.
        if (!_appended && !_queue.empty())
        {
            // A copy, because `append` may lead to a change of this queue. The front is therefore
            // compared again before it is popped, or another message could be removed in its
            // place. On 0 the message stays in the queue.
            Email::Deliverable head = _queue.front();
            if (head.message()->append(mtainfo(), *failure) != 0 && !_queue.empty() &&
                _queue.front().message() == head.message())
                _queue.pop_front();
        }
        _appended = false;
        _matches.store(nullptr);
    }
    return true;
}

bool Pipe::close()
{
    if (_state == Status::closed) return true;
    Status old = _state;
    // Set before anything else, so that a repeated call returns at once and the closing count
    // rises only once.
    _state = Status::closed;
    // The worker is not known yet; `reportAwake` finds the state closed and sends the instruction.
    if (old == Status::created) return true;
    withdraw();
    transfer(Instruction::close);
    // the session still says QUIT and waits for the answer: the socket counts until the worker is done with it
    if (mtaip() != nullptr)
    {
        _closing = true;
        mtaip()->pipes().closing(1);
    }
    return true;
}

bool Pipe::send(const Email::Deliverable &deliverable, const Tags &tags, double time)
{
    // One message at a time: the slot belongs to the worker from the instruction until its next
    // report.
    if (!_slot.empty() || _state != Status::idle) return false;
    // Time, slot and tags are written before the instruction is set, whose locked operation makes
    // them visible to the worker. Setting the bit earlier could let it read the old slot.
    _time.store(time);
    _slot = deliverable;
    Smtp::Sender::tags(tags);
    ++_handed;
    _state = Status::delivering;
    transfer(Instruction::deliver);
    return true;
}

bool Pipe::extend(const Email::Deliverable &deliverable)
{
    {
        std::lock_guard lock(_runlock);
        // The added one stands for the message in the slot: with a `runlength` of 10 the run takes
        // nine and refuses the next. The state is not checked, so the caller must have sent a
        // first message.
        if (_run.size() + 1 >= runlength) return false;
        _run.push_back(deliverable);
    }
    ++_handed;
    return true;
}

void Pipe::withdraw()
{
    std::deque<Email::Deliverable> left;
    {
        std::lock_guard lock(_runlock);
        // Swapped out under the lock and requeued after it, so the worker never waits for the
        // domains' work. A message the worker has already moved to the slot is not in the run and
        // stays counted.
        left.swap(_run);
    }
    _handed -= left.size();
    // each goes to the front of its queue: the last first keeps their order
    for (auto it = left.rbegin(); it != left.rend(); ++it)
        it->domain()->requeue(it->message(), false);
}

void Pipe::dropRun(const std::function<bool(const Email::Deliverable &)> &drop)
{
    std::deque<Email::Deliverable> dropped;
    {
        std::lock_guard lock(_runlock);
        // `drop` runs with the lock held, so it must not reach back into the run. Unlike
        // `withdraw`, this lets go of the messages without requeueing them.
        for (auto it = _run.begin(); it != _run.end();)
        {
            if (!drop(*it))
            {
                ++it;
                continue;
            }
            dropped.push_back(std::move(*it));
            it = _run.erase(it);
        }
    }
    // let go out of the lock: the last holder of a message settles its delivery
    _handed -= dropped.size();
}

void Pipe::append(const Email::Deliverable &deliverable)
{
    _queue.push_back(deliverable);
}

bool Pipe::usable(const Email::Deliverable &deliverable, const Capacity::Connection &connection, bool check) const
{
    // The checks run from the owner's to the connection's own: addresses or pool, the limits
    // passed in, the smarthost, and the encryption last.
    if (!mtaip()->usable(deliverable, check)) return false;
    int messages = connection.connection_maxmessages;
    int bytes = connection.connection_maxbytes;
    if (messages != 0 && _handed >= static_cast<uint64_t>(messages)) return false;
    if (bytes != 0 && _sent.load() >= static_cast<uint64_t>(bytes)) return false;
    if (!compatible(deliverable.message()->smarthost, smarthost())) return false;
    // Before the connection stands nothing is known of its encryption, so the message is accepted
    // without that check.
    if (_state == Status::created || _state == Status::connecting) return true;
    return secure(deliverable.domain()->ipname(mtaip()->to()), deliverable.message()->security, connection.security);
}

bool Pipe::secure(const Norvander::Dns::Hostname &hostname, const Email::Security &message,
                  const Capacity::Security &capacity) const
{
    // Both the capacity and the message have to agree. Under `never` a message that requires
    // encryption cannot go at all: a connection with a cipher fails the first switch, one without
    // fails the second.
    auto certificate = _certificate.load();
    auto cipher = _cipher.load();
    auto verified = [&]
    {
        // Verified takes a certificate that holds for this host name as well as a cipher that
        // counts as secure; encryption alone is not enough.
        return certificate != nullptr && cipher != nullptr && cipher->secure() &&
               certificate->certificate().secure(hostname, 0);
    };
    switch (capacity.value())
    {
    case Capacity::Security::never:
        if (cipher != nullptr) return false;
        break;
    case Capacity::Security::opportunistic:
        break;
    case Capacity::Security::always:
        if (cipher == nullptr) return false;
        break;
    default:
        if (!verified()) return false;
    }
    switch (message.level())
    {
    case Email::Security::Optional:
    case Email::Security::Opportunistic:
        return true;
    case Email::Security::Required:
        return cipher != nullptr;
    default:
        return verified();
    }
}

// ---- the connection's own queue ----

namespace
{

bool tagged(const Email::Deliverable &deliverable, const Tag &tag)
{
    Tags tags(deliverable.tags());
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

bool grouped(const Email::Deliverable &deliverable, const DomainGroup *group)
{
    // Compares with the group the domain has now, which need not be the one it had when the
    // message was queued.
    return deliverable.domain()->group() == group;
}

} // namespace

Email::Deliverable Pipe::front() const
{
    return _queue.empty() ? Email::Deliverable() : _queue.front();
}

void Pipe::pop()
{
    if (!_queue.empty()) _queue.pop_front();
}

size_t Pipe::queue() const
{
    // Only the messages appended to wait for this connection; the slot and the run are not
    // included.
    return _queue.size();
}

size_t Pipe::queue(const Tag &tag) const
{
    return static_cast<size_t>(
        std::count_if(_queue.begin(), _queue.end(), [&](const Email::Deliverable &d) { return tagged(d, tag); }));
}

size_t Pipe::queue(const std::function<void(const Tag &, size_t)> &callback) const
{
    // The callback hears each tag of each message, while the result counts messages: two messages
    // with three tags each make six calls and return 2.
    for (const auto &deliverable : _queue)
        for (const Tag &tag : Tags(deliverable.tags()))
            callback(tag, 1);
    return _queue.size();
}

void Pipe::release()
{
    // The messages are let go, not requeued. One already in the slot is left alone, as the worker
    // may be sending it.
    _queue.clear();
    dropRun([](const Email::Deliverable &) { return true; });
}

void Pipe::release(const Tag &tag)
{
    auto drop = [&](const Email::Deliverable &d) { return tagged(d, tag); };
    std::erase_if(_queue, drop);
    dropRun(drop);
}

void Pipe::release(const DomainGroup *group)
{
    auto drop = [&](const Email::Deliverable &d) { return grouped(d, group); };
    std::erase_if(_queue, drop);
    dropRun(drop);
}

void Pipe::release(const Tag &tag, const DomainGroup *group)
{
    // Both conditions must hold, and the same test serves the waiting queue and the run.
    auto drop = [&](const Email::Deliverable &d) { return grouped(d, group) && tagged(d, tag); };
    std::erase_if(_queue, drop);
    dropRun(drop);
}

// ---- what the main loop reads ----

Pipe::Status Pipe::state() const
{
    return _state;
}

double Pipe::time() const
{
    // Either the planned time of the connect or delivery, or the moment the connection last became
    // idle.
    return _time.load();
}

uint64_t Pipe::handed() const
{
    // Includes the run, but not the messages that only wait in the connection's own queue.
    return _handed;
}

uint64_t Pipe::sent() const
{
    // The figure of the worker's last update, so it lags behind while a message is being
    // transferred.
    return _sent.load();
}

uint64_t Pipe::counted() const
{
    return _counted;
}

void Pipe::counted(uint64_t bytes)
{
    _counted = bytes;
}

bool Pipe::securefailed() const
{
    return _securefailed;
}

std::shared_ptr<const Responses::Matches> Pipe::matches() const
{
    return _matches.load();
}

std::shared_ptr<const Cipher> Pipe::cipher() const
{
    // A shared copy that stays valid for the caller when the worker stores another record; null
    // when there are no facts.
    return _cipher.load();
}

std::shared_ptr<const Certificate> Pipe::certificate() const
{
    return _certificate.load();
}

} // namespace Status

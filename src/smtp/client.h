#pragma once
/*
 * The outgoing SMTP session: one TCP connection from a sending address to a
 * receiving server, made by a pipe of the delivery state on an SMTP worker and
 * driven by it one message at a time. It connects (through a proxy when the
 * sending MTA is an external one), greets, switches to TLS when offered and
 * allowed, logs in with one mechanism when a user name is configured, and sends
 * MAIL FROM, RCPT TO and DATA (in one write with PIPELINING), the message and
 * RSET or QUIT. Every outcome goes to its `Smtp::Sender`; negative replies are
 * matched against the flood rules, then the response rules, before the error.
 * A pipelined transaction refused at MAIL FROM or RCPT TO ends at the reply to
 * its DATA (or, when the server opens the data phase anyway, at the reply to a
 * lone final dot), and the connection goes on as it would without PIPELINING;
 * a 421 to any command of a transaction ends the connection.
 * A message whose sender or recipient has a local part that is not ASCII goes
 * only to a server that offers SMTPUTF8 (declared on MAIL FROM); elsewhere it
 * fails for good before any command, since no other form names that mailbox.
 *
 * The data of a message is a plugin's replacement, the MIME the record holds,
 * or else loaded first (an `Email::Loader` on the worker, with no time-out).
 * It is given the worker's and the record's DKIM keys unless it carries keys
 * already; a keyed message goes out seven-bit, an unkeyed one as the server's
 * features allow. Its bytes pass the serialiser, then CR LF for every bare CR
 * or LF (a receiver that takes a bare CR as a line end must never see a line
 * with a lone dot that we did not mean), dot-stuffing and the socket's buffer.
 *
 * A reply counts only in its turn: the client knows how many replies the
 * commands it wrote still have to get, and a reply is due only once the
 * server's side has acknowledged its command whole (a message's data with its
 * final dot). Bytes that come
 * when none is due, or behind the last reply due in the same read (they were on
 * their way before anything that reply makes us write), end the session at once
 * with a result: the line's own 4xx or 5xx, else a temporary "answered out of
 * turn". A reply line over 10240 bytes is invalid, a reply keeps 64 KiB of its
 * joined text, and the console sees no more of one reply than that.
 *
 * When the worker stops, the client goes on with its delivery; once the
 * worker's grace has run out, whatever it waits for from the server ends as a
 * time-out of that wait ends (its result, no QUIT), and an idle connection is
 * let go with QUIT.
 *
 * Everything happens on the worker's loop: the client is made, called and
 * deleted there, and its sender hears from it there. The sender deletes it after
 * `onClosed` or `onLost`, never earlier and never from inside another callback.
 */
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "email/loader.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "foundation/json/value.h"
#include "network/tcplinehandler.h"
#include "network/tcpsocket.h"
#include "plugin/wrappedemail.h"
#include "result/internal.h"
#include "result/state.h"
#include "smtp/answer.h"
#include "smtp/credentials.h"
#include "smtp/features.h"
#include "smtp/handshake.h"
#include "smtp/plugins.h"
#include "status/pipes/smtpsession.h"
#include "threads/stoppable.h"
#include "web/sockets/spies.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Capacity
{
class ReducedSettings;
}

namespace Responses
{
class Matches;
}

namespace Smtp
{

class CommandMessage;
class Connections;

/**
 * What a client reads around its connection besides its socket: the process's
 * connection counter, the flood rules of the worker's current settings, the pair
 * of addresses and the response rules of the destination. The factory gives a
 * client the delivery state's view (its sender's MTA IP and domain-group pair,
 * its worker's snapshot); tests give their own. Read on the client's worker.
 */
class Environment
{
public:
    virtual ~Environment() = default;

    /// Null where nothing counts connections.
    virtual Connections *connections() const = 0;
    /// Null without settings.
    virtual const Capacity::ReducedSettings *floods() const = 0;
    /// The sending address, the receiving server's address and its reverse name.
    virtual const Norvander::Dns::IpAddress &local() const = 0;
    virtual const Norvander::Dns::IpAddress &remote() const = 0;
    virtual const Norvander::Dns::Hostname &reverse() const = 0;
    /// The destination's response rules that match a reply text, for the pair's local IP and pool; may be empty.
    virtual std::shared_ptr<Responses::Matches> patterns(const char *text) const = 0;
};

/**
 * The end of the wait a client is in, and how its one timer is armed for it:
 * never for more than `longest` seconds, re-armed for the rest until the end.
 * Times are the loop's clock in seconds.
 */
class Deadline
{
public:
    static constexpr double longest = 60.0;

    /// A new wait; `fires` is when the running timer fires (0: none). The delay to arm the timer for, or
    /// negative to keep the running one, which fires no later than the new end.
    double wait(double now, double seconds, double fires);
    /// The timer fired: the delay to arm it for again, or negative when the wait is over.
    double fired(double now) const;
    void clear() { _end = 0; }
    /// 0: no wait.
    double end() const { return _end; }

private:
    double _end = 0;
};

class Client : public Session,
               private Connection,
               private Email::Loader::Client,
               private Norvander::Event::TimerHandler,
               private Norvander::Network::TcpLineHandler,
               private Net::HandshakeHandler,
               private Threads::Stoppable
{
public:
    /// The longest reply line; more without a line end is an invalid reply.
    static constexpr size_t maximumLine = 10240;

    /// With the delivery state's environment (defined with the factory). Connects at once.
    Client(Threads::Context *context, const Config::SMTP &config, Sender *sender);
    /// Connects at once; the client owns the environment.
    Client(Threads::Context *context, const Config::SMTP &config, Sender *sender,
           std::unique_ptr<Environment> environment);
    ~Client() override;

    bool send(const Email::Deliverable &deliverable) override;
    void reset() override;
    void close() override;
    /// Tells the spies; those that do not follow idle connections leave.
    void idle() override;
    /// Tells the spies when the next message is planned.
    void idle(double seconds) override;

    uint64_t messages() const override { return _messages; }
    uint64_t bytes() const override { return _bytes; }
    uint64_t dataBytes() const override { return _dataBytes; }
    const Norvander::JSON::Value &authentication() const override { return _authentication; }
    const std::string &greeting() const override { return _greeting; }
    bool secure() const override;

    Result::State state() const { return _state; }
    const Features &features() const { return _features; }
    /// Writes the bytes and counts them; every command of the client goes out here, and plugins' writes.
    size_t send(const char *data, size_t size) override;
    int fd() const override { return _socket.descriptor(); }
    /// Logged in to the server, and past the login.
    bool authenticated() const override;
    /// An outgoing connection is never authenticated by a plugin.
    void setAuthenticated(bool value) override { (void)value; }

private:
    /// Which connection count the client is in.
    enum class Count
    {
        None,
        Connecting,
        Connected,
    };

    void onExpired() override;
    /// The wait for the server is over: the time-out's result, and the end without QUIT.
    void timedOut();
    // the worker's stop: a delivery goes on until the grace has run out, then ends as a time-out ends it
    void onStopping() override {}
    void onOverdue() override;
    void onFailure(Norvander::Network::TcpSocket *socket) override;
    void onTimeout(Norvander::Network::TcpSocket *socket) override;
    void onConnected(Norvander::Network::TcpSocket *socket) override;
    void onSecured(Norvander::Network::TcpSocket *socket) override;
    void onClosed(Norvander::Network::TcpSocket *socket) override;
    void onLost(Norvander::Network::TcpSocket *socket) override;
    size_t onLine(Norvander::Network::TcpSocket *socket, const char *line, size_t size) override;
    void onOverflow(Norvander::Network::TcpSocket *socket, Norvander::Network::Buffer *buffer) override;
    void onCompleted() override;
    void onFailed(const char *description) override;
    void onSuccess(const Email::Loader *loader) override;
    void onFailure(const Email::Loader *loader, Result::State state, Result::Internal code, const char *text) override;
    void onReschedule(const Email::Loader *loader, long seconds) override;
    /// A plugin holds a hook: no reading, no time-outs; then the socket reports what it buffered.
    void onBusy(const Plugins *plugins) override;
    void onReady(const Plugins *plugins) override;

    /// The reply is complete (a final line): what the state makes of it.
    void handle(const Answer &answer);
    void greeted(const Answer &answer);
    void ehlo(const Answer &answer);
    void authenticate(const Answer &answer);
    void transaction(const Answer &answer);
    /// Step after a good EHLO or HELO: STARTTLS, one AUTH mechanism, or ready.
    void proceed(bool afterEhlo);
    void ready();
    /// Idle, with no wait.
    void settle();
    void ehlo();
    /// The data phase after a 354: the out-data hook, then the message to send.
    void data();
    /// The replacement, else the held MIME, else a load; nothing when the message went meanwhile.
    void choose();
    /// Keys, capabilities, fix, and the write through the whole chain; then the wait for the final reply.
    void write(Norvander::Mail::Message *mime);
    /// A load ended without a message: dropped, given up without QUIT (the server waits for data).
    void unloaded();
    /// Tells a running loader to call nobody.
    void forget();

    /// Flood rules, response rules, then the error unless a given-up pipelined transaction already reported.
    void report(const Answer &answer);
    /// A line that answers nothing we wrote (null: bytes without a line end yet): the end of the session, with the
    /// line's 4xx or 5xx as the result, else the temporary failure of an answer out of turn.
    void outOfTurn(const char *line, size_t size);
    /// Bytes written that the server's side has not acknowledged: in our buffer, or unacknowledged in the kernel's.
    bool unreceived() const;
    /// A line too long for any reply, or not a reply line: the end of the session as an invalid reply.
    void invalid(const char *line, size_t size);
    /// Ends the session at once: nothing more goes to the server, not even what waits in the socket's buffer.
    void abort();
    /// Whether a pipelined transaction was given up already: no second result.
    bool givenUp() const;
    void drop() { _message.clear(); }
    void quit(bool send);
    void wait(double seconds);
    void arm(double delay);
    double now() const;
    /// Writes a command that `answers` replies answer (a pipelined block has three).
    void command(const CommandMessage &message, unsigned answers = 1);
    void command(const char *text);
    /// Leaves the count the connection is in (once).
    void uncount();
    void connected();
    void connectFailed(Result::Internal internal);
    /// OpenSSL's error strings as "SSL error: ..." text, or empty.
    static std::string sslErrors(const std::vector<std::string> &messages);
    /// The name to greet with: UTF-8 when the server takes SMTPUTF8.
    std::string name() const;
    /// Attaches the console's spies that follow this connection; `reused` when it starts a further message.
    void watch(bool reused);
    /// The "connect" event, when spies follow the connection.
    void introduce(const Norvander::Dns::IpAddress &local);
    /// What spies see of a write: credentials are hidden.
    void shown(const char *data, size_t size);

    Threads::Context *_context;
    const Config::SMTP &_config;
    Sender *_sender;
    std::unique_ptr<Environment> _environment;
    Result::State _state = Result::State::Connect;
    Norvander::Event::TimerWatcher _timer;
    Deadline _deadline;
    Credentials _credentials;
    Norvander::JSON::Value _authentication;
    Features _features;
    Multiline _reply;
    Norvander::Network::TcpSocket _socket;
    /// What a message's data collects towards the socket, its room kept for the connection's next message.
    std::string _collected;
    std::string _greeting;
    Plugin::WrappedEmail _message;
    Plugins _plugins;
    /// The console's spies that follow the connection; empty while nobody watches.
    Web::Spies _spies;
    /// Running for the current message; it deletes itself after its one report.
    Email::Loader *_loader = nullptr;
    uint64_t _messages = 0;
    uint64_t _bytes = 0;
    uint64_t _dataBytes = 0;
    Count _count = Count::None;
    /// The address the server itself has (the sink's or the remote IP, never a proxy's).
    Norvander::Dns::IpAddress _server;
    /// The port before the sending MTA mapped it, for a proxy handshake.
    uint16_t _port = 25;
    bool _sink = false;
    /// Between the 220 to STARTTLS and the end of the TLS handshake.
    bool _tls = false;
    /// Given up on a socket that was already closed.
    bool _down = false;
    /// Replies that commands already written still have to get: a line when none is due answers nothing.
    unsigned _due = 0;
    /// Bytes came behind an answer when no further one was due: the next line (or the timer) ends the session,
    /// with a result (failing) or without one, once the answer before them stood (ending).
    enum class Desync
    {
        none,
        failing,
        ending,
    } _desync = Desync::none;
    /// Bytes of the current reply shown to the spies, which see no more of one reply than it keeps.
    size_t _shown = 0;
    /// Last: the worker's stop reaches the client from its making to its end.
    Threads::Enrolment _enrolment;
};

} // namespace Smtp

#pragma once
/*
 * The server side of one incoming SMTP connection, from the accepted socket to
 * the last reply. A worker makes it for every connection a listening socket
 * reports and forgets it: the session owns itself and deletes itself once the
 * connection has ended and every publish it started has reported. When the
 * worker stops, a session that waits for its client is told "421 4.3.2 Service
 * shutting down" and closed at once; one in the middle of a command or of its
 * message gets that after its current reply (a message whose end has come is
 * answered first, 250 only once stored), and every session still open when the
 * worker's grace runs out gets it then. A message lost with the broker's
 * connection is the end as well: its session says so after the message's reply,
 * whether or not the worker's stop has reached it yet.
 */
#include "auth/handler.h"
#include "dns/handler.h"
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "foundation/json/value.h"
#include "network/netaddress.h"
#include "network/proxyheader.h"
#include "network/tcplinehandler.h"
#include "network/tcpsocket.h"
#include "rabbitmq/publishoperation.h"
#include "smtp/incoming.h"
#include "smtp/plugins.h"
#include "smtp/response.h"
#include "threads/stoppable.h"
#include "web/sockets/spies.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Config
{
class SMTP;
}

namespace Status
{
class MtaInfo;
}

namespace RabbitMQ
{
class Publisher;
}

namespace DNS
{
class Operation;
}

namespace Norvander::Auth
{
class Operation;
}

namespace Smtp
{

class Command;
class Context;
class Methods;
class Server;

class Receiver : private Norvander::Event::TimerHandler,
                 private Norvander::Event::IdleHandler,
                 private Norvander::Network::TcpLineHandler,
                 private Norvander::Dns::Handler,
                 private Connection,
                 private RecordOwner,
                 private Norvander::Auth::Handler,
                 private RabbitMQ::Caller,
                 private Norvander::Event::SyncHandler,
                 private Threads::Stoppable
{
public:
    enum State
    {
        proxying = 0,
        connected = 1,
        denied = 2,
        ready = 3,
        username = 4,
        password = 5,
        credentials = 6,
        penalty = 7,
        body = 8,
        closed = 9,
        /// The connect hook runs: no line is read before the greeting.
        greeting = 10
    };

    /// Accepts from `listener` on the worker's thread; throws when the accept fails.
    Receiver(Server &server, Context *context, Norvander::Network::TcpSocket *listener, bool securePort);
    Receiver(const Receiver &) = delete;
    Receiver &operator=(const Receiver &) = delete;
    ~Receiver() override;

    /// The client: the PROXY header's source when one with the PROXY command came, else the peer.
    const Norvander::Network::NetAddress &from() const { return _from; }
    /// The local side, under the same rule.
    const Norvander::Network::NetAddress &to() const { return _to; }
    /// "local-ip", "local-port", "remote-ip", "remote-port", "secure" and, once logged in, "user".
    Norvander::JSON::Value json() const;
    bool secure() const override;
    bool authenticated() const override { return _authenticated; }
    void setAuthenticated(bool value) override { _authenticated = value; }
    int fd() const override { return _socket.descriptor(); }
    /// A plugin's own reply text.
    size_t send(const char *data, size_t size) override;

private:
    friend class Methods;
    // the transaction detaches the session while its checks run, and hands its records back
    friend class Incoming;

    void onHelo(const Command &command);
    void onEhlo(const Command &command);
    void onMailFrom(const Command &command);
    void onRecipient(const Command &command);
    void onData(const Command &command);
    void onReset(const Command &command);
    void onNoop(const Command &command);
    void onQuit(const Command &command);
    void onStartTls(const Command &command);
    void onAuth(const Command &command);
    void onUnknown(const Command &command);
    /// The relay decision after the RCPT TO hook.
    void relay(Recipient *recipient, bool postmaster);
    /// Why the message just ended is refused (a reply), or null.
    const char *refusal() const;
    /// Our trace field on top of the message.
    std::string trace() const;

    // AUTH data in the states username, password and credentials; each returns the line's size
    size_t onUsername(const char *line, size_t size);
    size_t onPassword(const char *line, size_t size);
    size_t onCredentials(const char *line, size_t size);
    void onAuthenticate(const std::string &user, const std::string &password);
    void onAuthenticateFinished(const std::string &user);
    void onBusy(const Plugins *plugins) override;
    void onReady(const Plugins *plugins) override;
    /// Runs the message hook of the next waiting record, unless a hook is pending.
    void nextReceived();
    /// A record that could not be handed to a publisher: failed at once.
    void grounded();
    /// Publisher thread: a record's outcome came back.
    void landed();
    /// After the message hook: one record to its queue, or to the refused queue when a plugin refused it.
    void publish(Recipient &recipient, Norvander::JSON::Value &record);
    void closeHook();
    // the login engine, on the worker loop
    void onSuccess(const Norvander::Auth::Operation *operation) override;
    void onFailed(const Norvander::Auth::Operation *operation) override;

    void onExpired() override;
    void onIdle() override;
    void onResolved(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname &&hostname) override;
    void onError(const Norvander::Dns::IpAddress &address, Norvander::Dns::Error kind, const char *message) override;
    size_t onLine(Norvander::Network::TcpSocket *socket, const char *line, size_t size) override;
    void onOverflow(Norvander::Network::TcpSocket *socket, Norvander::Network::Buffer *buffer) override;
    void onData(Norvander::Network::TcpSocket *socket, Norvander::Network::Buffer *buffer) override;
    void onClosed(Norvander::Network::TcpSocket *socket) override;
    void onLost(Norvander::Network::TcpSocket *socket) override;
    void onReceived(size_t index, Recipient &recipient, Norvander::JSON::Value &record) override;
    void onRejected(size_t index, Norvander::JSON::Value &record) override;
    /// Every record of the message was handed to a publisher (or failed to be).
    void onHandedOver();
    /// Publishes a delivery status notification; nobody waits for its confirmation.
    void confirm(const Norvander::JSON::Value &record);
    // publisher threads
    void onPublished(RabbitMQ::PublishOperation *operation) override;
    void onFailed(RabbitMQ::PublishOperation *operation) override;
    void onSynchronize() override;
    // the worker's stop
    void onStopping() override;
    void onOverdue() override;
    /// Once the stop came: ends the session where it waits for the client; whether it is closed now.
    bool settle();
    /// The stop's reply, and the end.
    void goodbye();

    /// Reads the PROXY header from the input while it arrives; false when more is needed.
    bool proxy(Norvander::Network::Buffer *buffer);
    /// The step the deadline is due for; false when the session was idle too long.
    bool proceed();
    /// The client has ended its side (its FIN came), which a session off the loop does not see by reading.
    bool abandoned() const;
    void greet();
    void write(const char *text, size_t size);
    void write(const std::string &text) { write(text.data(), text.size()); }
    void write(const char *text);
    void close();
    void detach();
    void attach();
    void reset(bool full);
    void timer(double seconds);
    /// Counts a publish that was not even queued; false when publishing goes on.
    void failed();
    void reply();
    /// The connection ended: deleted now, or after the last publish reported.
    void ended();
    double now() const;
    /// Attaches the console's spies that follow this connection.
    void watch();
    RabbitMQ::Publisher *nextPublisher();
    void publish(bool queued);

    Server &_server;
    Context *_context;
    const Config::SMTP &_config;
    Norvander::Network::TcpSocket _socket;
    Norvander::Network::NetAddress _peer;
    Norvander::Network::NetAddress _local;
    Norvander::Network::NetAddress _from;
    Norvander::Network::NetAddress _to;
    std::optional<Norvander::Network::ProxyHeader> _proxy;
    Incoming _incoming;
    State _state = connected;
    std::string _username;
    bool _securePort;
    bool _secure;
    bool _authenticated;
    double _deadline = 0;
    double _failures = 0;
    /// An AUTH of this session succeeded: no other may follow.
    bool _loggedIn = false;
    Plugins _plugins;
    /// What plugins replied during the current hook.
    Response &_response = _plugins.response();
    /// The password of the current AUTH, kept until its check ended.
    std::string _password;
    /// Accepted records waiting for the message hook, one hook at a time.
    std::deque<std::pair<Recipient *, Norvander::JSON::Value>> _received;
    /// The close hook runs once, after any hook that was pending when the connection ended.
    bool _closing = false;
    bool _closed = false;
    /// The name the greeting shows.
    std::string _host;
    /// The reverse lookup of the local address, while it runs.
    DNS::Operation *_lookup = nullptr;
    /// The login check, while it runs.
    Norvander::Auth::Operation *_check = nullptr;
    int _detached = 0;
    // the publishes of the current message: the failed count rises before the pending one falls
    std::atomic<long> _pending{0};
    std::atomic<long> _failed{0};
    /// Records handed to a publisher whose outcome has not come back.
    std::atomic<long> _flying{0};
    /// A record of the message was lost with its publisher's connection: the broker is gone.
    std::atomic<bool> _ending{false};
    bool _publishing = false;
    /// The message is large: its records go to the publishers one at a time.
    bool _serial = false;
    bool _gone = false;
    /// A command line over the limit: its bytes are being dropped up to its line feed (`dropping`), or its line
    /// feed has come and waits in the buffer, as an empty line, for the line's answer in its turn (`ended`).
    enum class Overlong
    {
        none,
        dropping,
        ended
    } _overlong = Overlong::none;
    Norvander::Event::TimerWatcher _timer;
    Norvander::Event::IdleWatcher _idle;
    Norvander::Event::SyncWatcher _wakeup;
    /// The console's spies that follow the connection; empty while nobody watches.
    Web::Spies _spies;
    /// Held by a publisher thread from its count of the last publish to the wake-up it sends, and by the destructor
    /// around stopping the wake-up: the session, which may end once the count is down, waits for the wake-up.
    std::mutex _waking;
    /// The worker stops: the session ends at the next point where it waits for the client.
    bool _stopping = false;
    /// Last: the worker's stop reaches the session from its making to its end.
    Threads::Enrolment _enrolment;
};

} // namespace Smtp

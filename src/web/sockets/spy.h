#pragma once
/*
 * One "/monitor" stream: a console user watching SMTP conversations live. A spy follows one SMTP connection at a
 * time. It waits in the pool's registry (sockets.h) until a connection that matches its filters starts, is taken out
 * of the registry by that connection's session and attached to it (spies.h), gets that connection's events, and goes
 * back into the registry when the connection ends or, with "idle" false, goes idle.
 *
 * Threads: made on the main loop (which also resolves a domain in "to"); connected on the web server thread; its
 * pongs and its close come on the websockets thread; everything else runs on the SMTP worker of the session it is
 * attached to, or under the pool's lock while it is free. Whoever holds it when the stream has closed deletes it: the
 * close itself when the spy is in the registry, the session when it leaves it, the domain's answer when the spy waits
 * for its group. Lock order: the pool's lock, the spy's, then the socket's.
 *
 * Every finished message asks the browser for a pong; while two are unanswered, or for "interval" seconds after a
 * message (until the next message starts), the bulky events ("received", "sent", "email") are dropped and counted,
 * and the next event that passes is preceded by {"event": "skipped", "messages": n}.
 */
#include "dns/ipaddress.h"
#include "httpd/websocket.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace Config
{
class Web;
}

namespace Events
{
class Message;
}

namespace Norvander::Httpd
{
class Header;
class Variables;
} // namespace Norvander::Httpd

namespace Status
{
class DomainGroup;
class Root;
class Tags;
} // namespace Status

namespace Web
{

class Sockets;
class Socket;

class Spy : public Norvander::Httpd::Endpoint
{
public:
    /// Main loop: the request's variables and the user-agent rule of the configuration. Throws on an invalid "from"
    /// address or domain name in "to".
    Spy(Status::Root *root, const Config::Web &config, Sockets *sockets, const Norvander::Httpd::Header &header);
    /// Main loop: the variables as they are; "render" stays as asked.
    Spy(Status::Root *root, Sockets *sockets, const Norvander::Httpd::Variables &variables);
    Spy(const Spy &) = delete;
    Spy &operator=(const Spy &) = delete;
    ~Spy() override;

    /// Web server thread: the stream goes to the websockets thread.
    void onConnected(Norvander::Httpd::WebSocket *socket, const Norvander::Httpd::Header &header) override;
    /// Websockets thread: one ping answered; a pong that answers none changes nothing.
    void onPong(Norvander::Httpd::WebSocket *socket) override;
    void onClosed(Norvander::Httpd::WebSocket *socket) override;
    void onWritable(Norvander::Httpd::WebSocket *socket) override;

    /// Whether an incoming connection from `sender` to our `receiver` address is to be followed.
    bool matchin(double now, const Norvander::Dns::IpAddress &sender, const Norvander::Dns::IpAddress &receiver) const;
    /// Whether an outgoing connection is; `reused` for a connection that starts its next message.
    bool matchout(double now, const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote,
                  const Status::DomainGroup *group, const Status::Tags &tags, bool reused) const;

    /// The session's thread: the event to the browser, unless it is skippable and the spy sleeps or lags behind.
    void send(const Events::Message &message);
    /// A message ended: one ping, and with an "interval" the skippable events stop until `wakeup`.
    void sleep(double now);
    /// A message starts: the sleep ends once its time has passed.
    void wakeup(double now);
    /// The session lets go: back to the registry, or deleted once the stream has closed.
    void detach();

    bool mime() const { return _mime; }
    bool render() const { return _render; }
    bool idle() const { return _idle; }
    /// Pings unanswered.
    unsigned pings() const { return _pings.load(); }

private:
    friend class Sockets;
    class Waiting;

    /// Reads the variables; throws on an invalid address or name.
    void parse(Status::Root *root, const Norvander::Httpd::Variables &variables);
    /// Main loop: installs the group of a domain in "to", or waits for it; otherwise enters the registry.
    void resolve(Status::Root *root);
    void install(Status::DomainGroup *group);
    /// Main loop: the domain knows its group (null: it went without); the spy enters the registry, or is deleted.
    void resolved(Status::DomainGroup *group);
    /// Under the spy's lock with a socket: the count of dropped events goes out first.
    void catchup();

    Sockets *_sockets;
    std::set<Norvander::Dns::IpAddress> _from;
    std::string _to;
    /// "to" as an address, when it is one.
    std::optional<Norvander::Dns::IpAddress> _address;
    std::string _tag;
    Status::DomainGroup *_group = nullptr;
    bool _in = false;
    bool _out = false;
    bool _mime = false;
    bool _render = false;
    bool _intercept = false;
    bool _idle = true;
    long _interval = 0;
    std::mutex _lock;
    std::unique_ptr<Socket> _socket;
    bool _closed = false;
    std::atomic<unsigned> _pings{0};
    double _wake = 0;
    unsigned _skipped = 0;
};

} // namespace Web

#include "smtp/receiver.h"

#include "auth/operation.h"
#include "config/file.h"
#include "config/smtp.h"
#include "database/snapshot.h"
#include "dns/resolver.h"
#include "dns/resolver/bits.h"
#include "dns/resolver/operation.h"
#include "email/identifier.h"
#include "email/looseaddress.h"
#include "foundation/event/loop.h"
#include "foundation/event/monitor.h"
#include "local/address.h"
#include "local/addresses.h"
#include "network/buffer.h"
#include "network/peeraddress.h"
#include "network/socketaddress.h"
#include "openssl/sslcontext.h"
#include "rabbitmq/publisher.h"
#include "rabbitmq/publishers.h"
#include "smtp/command.h"
#include "smtp/context.h"
#include "smtp/events.h"
#include "smtp/master.h"
#include "smtp/methods.h"
#include "smtp/server.h"
#include "status/mtas/mtainfo.h"
#include "status/root/mtadata.h"
#include "threads/connections.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace Smtp
{

namespace
{

constexpr size_t lineLimit = 10240;
constexpr double proxyLimit = 1.0;
constexpr double handshakeLimit = 60.0;

/// More Received fields than this mean the message goes round in a loop.
constexpr size_t hopLimit = 100;
/// Text of a message above which its records go to the publishers one at a time: each record is copied whole by the
/// publisher that takes it, and all of them at once would hold the message once per recipient.
constexpr size_t serialSize = size_t(1) << 20;

bool startsWith(const char *text, const char *prefix)
{
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

/// The Received fields of the message's header.
size_t hops(std::string_view text)
{
    size_t count = 0;
    for (size_t at = 0; at < text.size();)
    {
        if (text[at] == '\r' || text[at] == '\n') break;
        if (text.size() - at >= 9 && strncasecmp(text.data() + at, "Received:", 9) == 0) ++count;
        const size_t end = text.find('\n', at);
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return count;
}

/// NOTIFY's value: NEVER alone, or SUCCESS, FAILURE and DELAY, each once.
bool notification(const char *value)
{
    if (strcasecmp(value, "NEVER") == 0) return true;
    unsigned seen = 0;
    for (const char *at = value;;)
    {
        const char *comma = std::strchr(at, ',');
        const size_t size = comma != nullptr ? static_cast<size_t>(comma - at) : std::strlen(at);
        unsigned bit = 0;
        if (size == 7 && strncasecmp(at, "SUCCESS", 7) == 0)
            bit = 1;
        else if (size == 7 && strncasecmp(at, "FAILURE", 7) == 0)
            bit = 2;
        else if (size == 5 && strncasecmp(at, "DELAY", 5) == 0)
            bit = 4;
        if (bit == 0 || (seen & bit) != 0) return false;
        seen |= bit;
        if (comma == nullptr) return true;
        at = comma + 1;
    }
}

/// What spies see of a line from the client: AUTH data and an initial response are hidden.
std::string_view shown(const char *line, size_t size, bool secret)
{
    if (secret) return "****";
    const std::string_view text(line, size);
    if (size < 5 || strncasecmp(line, "AUTH ", 5) != 0) return text;
    const size_t mechanism = text.find_first_not_of(' ', 5);
    const size_t end = mechanism == std::string_view::npos ? std::string_view::npos : text.find(' ', mechanism);
    if (end == std::string_view::npos) return text;
    return text.substr(0, end);
}

} // namespace

Receiver::Receiver(Server &server, Context *context, Norvander::Network::TcpSocket *listener, bool securePort)
    : TcpLineHandler(lineLimit), _server(server), _context(context), _config(server.config()), _socket(listener, this),
      _peer(Norvander::Network::PeerAddress(&_socket)), _local(Norvander::Network::SocketAddress(&_socket)),
      _from(_peer), _to(_local), _incoming(this, _config, context->resolver(), context->spamassassin()),
      _securePort(securePort), _secure(securePort), _authenticated(context->authentication() == nullptr),
      _plugins(context->plugins(), static_cast<Connection *>(this)), _timer(nullptr, 0, 0, this), _idle(nullptr, this),
      _wakeup(context->loop(), this), _enrolment(context, this)
{
    _socket.setNodelay(true);
    if (auto *connections = _context->master()->connections()) connections->incoming(+1);
    if (Norvander::Network::ProxyHeader::trusted(_config.proxy(), _peer.address()))
    {
        // the header is read from the input as it arrives, so the worker's other sessions go on meanwhile
        _state = proxying;
        _deadline = now() + proxyLimit;
        _socket.attach(_context->loop());
        timer(proxyLimit);
        return;
    }
    greet();
}

Receiver::~Receiver()
{
    if (_lookup != nullptr) _lookup->cancel();
    if (_check != nullptr) _check->cancel();
    if (auto *connections = _context->master()->connections()) connections->incoming(-1);
    {
        std::lock_guard lock(_waking);
        _wakeup.stop();
    }
    _timer.stop();
    _idle.stop();
}

double Receiver::now() const
{
    return _context->loop()->now();
}

void Receiver::watch()
{
    if (Web::Pool *pool = _context->spies()) _spies.update(*pool, now(), _from.address(), _to.address());
}

void Receiver::greet()
{
    watch();
    if (!_spies.empty()) _spies.send(Events::Accepted(_from.address(), _to.address()));
    _state = _config.range().contains(_from.address()) ? connected : denied;
    // the table's stamps come from the main loop, whose cached time may lag behind: only the penalty counts
    auto &suspects = _server.suspects();
    const double until = suspects.add(_from.address());
    _deadline = until > 0 ? now() + (until - suspects.now()) : 0;
    // A sending IP's name counts once it is known (set, or found by its reverse lookup); one whose lookup failed
    // holds only the address literal, which never stands in for a configured name, whenever that lookup ended;
    // without a configured name it is what the session gives.
    auto info = _server.mtas().info(_to.address());
    if (info != nullptr && (info->state() == Norvander::Dns::Error::NoError || _config.hostname().empty()))
    {
        _host = info->hostname().utf8();
        _incoming.mta(std::move(info));
    }
    else if (!_config.hostname().empty())
    {
        _host = _config.hostname();
        _incoming.mta(std::make_shared<Status::MtaInfo>(_to.address(), Norvander::Dns::Hostname(_host.c_str()), true));
    }
    if (_securePort && _context->tls() != nullptr)
    {
        if (_socket.loop() == nullptr) _socket.attach(_context->loop());
        _socket.startTls(*_context->tls(), handshakeLimit, nullptr);
    }
    // only a greeting names the server: a refusal need not wait for the name
    if (!_host.empty() || _state == denied) return onExpired();
    // the greeting waits for the name of the local address
    _lookup = _context->resolver()->hostname(_to.address(), DNS::Bits(), this);
}

void Receiver::onResolved(const Norvander::Dns::IpAddress &address, Norvander::Dns::Hostname &&hostname)
{
    (void)address;
    _lookup = nullptr;
    _host = hostname.utf8();
    _incoming.mta(std::make_shared<Status::MtaInfo>(_to.address(), std::move(hostname), false));
    onExpired();
}

void Receiver::onError(const Norvander::Dns::IpAddress &address, Norvander::Dns::Error kind, const char *message)
{
    (void)message;
    _lookup = nullptr;
    _host = "[" + std::string(DNS::Printable(address).data()) + "]";
    _incoming.mta(std::make_shared<Status::MtaInfo>(_to.address(), kind));
    onExpired();
}

bool Receiver::proxy(Norvander::Network::Buffer *buffer)
{
    unsigned char header[Norvander::Network::ProxyHeader::fixedSize + Norvander::Network::ProxyHeader::maximumBlock];
    const size_t fixed = Norvander::Network::ProxyHeader::fixedSize;
    if (buffer->size() < fixed) return false;
    buffer->copyto(reinterpret_cast<char *>(header), 0, fixed);
    const size_t total = Norvander::Network::ProxyHeader::expected(header);
    if (total == 0)
    {
        close();
        return false;
    }
    if (buffer->size() < total) return false;
    std::string bytes(total, '\0');
    buffer->copyto(bytes.data(), 0, total);
    try
    {
        _proxy.emplace(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    }
    catch (const std::exception &)
    {
        close();
        return false;
    }
    buffer->shrink(total);
    if (_proxy->command() == 1)
    {
        _from = Norvander::Network::PeerAddress(*_proxy);
        _to = Norvander::Network::SocketAddress(*_proxy);
    }
    return true;
}

Norvander::JSON::Value Receiver::json() const
{
    Norvander::JSON::Value result(fjson_type_object);
    const bool proxied = _proxy && _proxy->command() == 1;
    result.set("local-ip", Norvander::JSON::Value(std::string(DNS::Printable(_to.address()).data())));
    result.set("local-port", Norvander::JSON::Value(static_cast<int64_t>(_to.port())));
    result.set("remote-ip", Norvander::JSON::Value(std::string(DNS::Printable(_from.address()).data())));
    result.set("remote-port", Norvander::JSON::Value(static_cast<int64_t>(_from.port())));
    (void)proxied;
    result.set("secure", Norvander::JSON::Value(secure()));
    if (_authenticated && !_username.empty()) result.set("user", Norvander::JSON::Value(_username));
    return result;
}

bool Receiver::secure() const
{
    return _secure || (_proxy && _proxy->command() == 1 && _proxy->secure());
}

void Receiver::timer(double seconds)
{
    _timer.stop();
    _timer.set(seconds, 0);
    _timer.start(_context->loop()->loop());
}

void Receiver::onExpired()
{
    if (_state == closed) return;
    const double left = _deadline - now();
    if (left > 0) return timer(std::min(left, 60.0));
    if (_state == proxying) return close();
    if (!proceed())
    {
        _response.clear();
        write("421 4.4.2 Timeout\r\n");
        close();
        return;
    }
    _deadline = now() + static_cast<double>(_config.timeout());
    timer(static_cast<double>(_config.timeout()));
}

bool Receiver::proceed()
{
    // pending publishes keep the session, as their reports still come to it; its socket goes once the client has
    // given up, as nobody is left to read the reply
    if (_publishing) return !abandoned();
    // a plugin that holds a hook past the time-out loses the session like an idle client
    if (_plugins.pending()) return false;
    switch (_state)
    {
    case connected:
        if (_socket.loop() == nullptr) _socket.attach(_context->loop());
        _state = greeting;
        _plugins.onIncomingConnection(
            [this]
            {
                _state = ready;
                write(WelcomeMessage(_host.c_str()).text);
                _socket.report();
            });
        return true;
    case penalty:
        write("535 5.7.1 Sorry, don't know anyone with those credentials\r\n");
        if (_socket.loop() == nullptr) _socket.attach(_context->loop());
        _state = ready;
        // what the client pipelined meanwhile is answered now, after the refusal
        _socket.report();
        return true;
    case denied:
        if (_socket.loop() == nullptr) _socket.attach(_context->loop());
        write("554 5.7.1 Access denied\r\n");
        close();
        return true;
    default:
        return false;
    }
}

void Receiver::write(const char *text, size_t size)
{
    if (_response.total > 0) return;
    if (!_spies.empty()) _spies.send(Events::Sent(std::string_view(text, size)));
    _socket.write(text, size);
}

void Receiver::write(const char *text)
{
    write(text, std::strlen(text));
}

size_t Receiver::send(const char *data, size_t size)
{
    if (_response.total > 0 && _response.line.empty() && _response.count == 4 &&
        std::isspace(static_cast<unsigned char>(_response.code[3])))
        return 0;
    size_t scanned = 0;
    while (scanned < size)
    {
        const char c = data[scanned++];
        if (_response.count < 4) _response.code[_response.count++] = c;
        _response.line.push_back(c);
        ++_response.total;
        if (c != '\n') continue;
        _response.line.clear();
        if (_response.count == 4 && std::isspace(static_cast<unsigned char>(_response.code[3]))) break;
        _response.count = 0;
    }
    if (scanned == 0) return 0;
    if (!_spies.empty()) _spies.send(Events::Sent(std::string_view(data, scanned)));
    _socket.write(data, scanned);
    return scanned;
}

void Receiver::onBusy(const Plugins *)
{
    detach();
}

void Receiver::onReady(const Plugins *)
{
    attach();
    if (_gone) return closeHook();
    nextReceived();
}

bool Receiver::abandoned() const
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(_socket.descriptor(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
    return info.tcpi_state == TCP_CLOSE_WAIT;
}

void Receiver::close()
{
    _state = closed;
    _timer.stop();
    // a close ends when the socket reads its end, so a session that waits off the loop (a hook, the checks, the
    // publishes) goes back on it: otherwise the descriptor stayed open, in CLOSE-WAIT once the client went
    if (_socket.loop() == nullptr)
        _socket.attach(_context->loop());
    else if (_detached > 0)
        _socket.resume();
    _socket.close();
}

void Receiver::detach()
{
    if (_detached++ == 0) _socket.detach();
}

void Receiver::attach()
{
    if (_detached == 0 || --_detached > 0) return;
    _socket.attach(_context->loop());
    _deadline = now() + static_cast<double>(_config.timeout());
    // the reply that was pending is out: once stopping, what the client sent after it is not taken any more
    if (_stopping && settle()) return;
    _socket.report();
}

void Receiver::reset(bool full)
{
    _incoming.clear(full);
}

void Receiver::onData(Norvander::Network::TcpSocket *socket, Norvander::Network::Buffer *buffer)
{
    if (_state == closed) return;
    if (_state == proxying)
    {
        if (!proxy(buffer)) return;
        greet();
        return;
    }
    _response.clear();
    // a failed login's penalty ends at its own time, however much the client sends meanwhile
    if (_state != penalty) _deadline = now() + static_cast<double>(_config.timeout());
    if (_state != body)
    {
        if (_overlong == Overlong::dropping)
        {
            const size_t feed = buffer->find('\n');
            if (feed == Norvander::Network::Buffer::npos) return buffer->shrink(buffer->size());
            buffer->shrink(feed);
            _overlong = Overlong::ended;
        }
        Norvander::Event::Monitor alive(buffer);
        TcpLineHandler::onData(socket, buffer);
        // a DATA command leaves the message text that followed it in the same packet
        if (_state != body || !alive.valid()) return;
    }
    if (_spies.wantmime())
    {
        std::string bytes(buffer->size(), '\0');
        bytes.resize(buffer->copyto(bytes.data(), 0, bytes.size()));
        _spies.mime(Events::Received(bytes));
    }
    auto &data = _incoming.data;
    while (!buffer->empty() && !data.done())
    {
        iovec chunk{};
        if (buffer->copyto(&chunk, 1, 0, buffer->size()) == 0) break;
        buffer->shrink(data.feed(static_cast<const char *>(chunk.iov_base), chunk.iov_len));
    }
    if (!data.done()) return;
    _state = ready;
    if (const char *refused = refusal())
    {
        write(refused);
        reset(false);
        if (_stopping && settle()) return;
        // pipelined commands, and the text of a next message after its DATA
        if (!buffer->empty()) onData(socket, buffer);
        return;
    }
    data.top(trace());
    const std::string_view text = data.text();
    _plugins.onIncomingData(text.data(), text.size(),
                            [this]
                            {
                                _publishing = true;
                                _serial = _incoming.data.text().size() > serialSize;
                                _failed = 0;
                                // one count of our own until every record is handed over, so no report can
                                // finish the message early
                                _pending = 1;
                                detach();
                                _incoming.send();
                            });
    // what the client pipelined after the message stays in the buffer until the final reply
}

size_t Receiver::onLine(Norvander::Network::TcpSocket *socket, const char *line, size_t size)
{
    (void)socket;
    if (_state == closed) return size;
    if (_state == body) return 0;
    // lines sent before the greeting, during a failed login's penalty, or after STARTTLS in the same packet, are not
    // read as commands yet
    if (_state == connected || _state == greeting || _state == denied || _state == proxying || _state == penalty)
        return 0;
    if (_publishing || _detached > 0) return 0;
    // with its line end, as the splitter counts what waits without one: however the line arrived, in one piece or in
    // many, it gets this answer, and the session goes on
    if (_overlong == Overlong::ended || size + 2 > lineLimit)
    {
        _overlong = Overlong::none;
        _deadline = now() + static_cast<double>(_config.timeout());
        // AUTH data too long to be any: the exchange ends with it
        if (_state == username || _state == password || _state == credentials) _state = ready;
        write("500 5.5.2 Line too long\r\n");
        return size;
    }
    // a console listener may pick up the new transaction
    if (size > 3 && strncasecmp(line, "MAIL", 4) == 0)
    {
        if (!_spies.empty()) _spies.wakeup(now());
        watch();
    }
    if (!_spies.empty()) _spies.send(Events::Received(shown(line, size, _state == password || _state == credentials)));
    _deadline = now() + static_cast<double>(_config.timeout());
    if (_state == username) return onUsername(line, size);
    if (_state == password) return onPassword(line, size);
    if (_state == credentials) return onCredentials(line, size);
    Command command(const_cast<char *>(line), size, _config.validateAddress());
    return Methods::forward(this, command);
}

void Receiver::onOverflow(Norvander::Network::TcpSocket *socket, Norvander::Network::Buffer *buffer)
{
    (void)socket;
    // the rest of the line follows; only its end is kept, for the answer
    buffer->shrink(buffer->size());
    _overlong = Overlong::dropping;
}

const char *Receiver::refusal() const
{
    const auto &data = _incoming.data;
    // a permanent failure: the message will never fit, so clients must not retry it
    if (data.overflow()) return "552 5.3.4 Message size exceeded\r\n";
    const std::string_view text = data.text();
    // no message may hold a NUL (RFC 5322, and 8BITMIME data neither): the client is told, its mail is not changed
    if (std::memchr(text.data(), '\0', text.size()) != nullptr)
        return "550 5.6.0 Sorry, your input data could not be recognized\r\n";
    if (hops(text) > hopLimit) return "554 5.4.6 Too many hops\r\n";
    return nullptr;
}

std::string Receiver::trace() const
{
    std::string helo;
    for (char c : _incoming.helo.substr(0, 255))
    {
        const auto byte = static_cast<unsigned char>(c);
        // the client's name cannot end the comment, the clause or the field
        helo.push_back(byte > 0x7f || std::isalnum(byte) || std::strchr(".-_[]:", c) != nullptr ? c : '?');
    }
    const std::string ip = DNS::Printable(_from.address()).data();
    std::string field = "Received: from " + (helo.empty() ? std::string("unknown") : helo) + " ([" +
                        (_from.address().version() == 6 ? "IPv6:" : "") + ip + "])\r\n\tby " + _host +
                        " (Kestrom) with " + (_incoming.extended ? "ESMTP" : "SMTP") + (secure() ? "S" : "") +
                        (_loggedIn ? "A" : "");
    // one recipient is named; more would show each the others, Bcc ones too
    if (_incoming.recipients.size() == 1)
    {
        const auto &recipient = _incoming.recipients[0];
        field += " id " + recipient.identifier() + "\r\n\tfor <" + recipient.address()->utf8() + ">";
    }
    char date[64];
    const auto seconds = static_cast<time_t>(now());
    struct tm parts
    {
    };
    gmtime_r(&seconds, &parts);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &parts);
    return field + "; " + date + "\r\n";
}

void Receiver::onHelo(const Command &command)
{
    if (command.arguments == nullptr) return write("501 5.5.4 Syntax: HELO hostname\r\n");
    // a new greeting starts over: a transaction begun before it is gone
    reset(false);
    _incoming.helo = command.arguments;
    _incoming.hasHelo = true;
    _incoming.extended = false;
    write("250 Pleased to meet you\r\n");
}

void Receiver::onEhlo(const Command &command)
{
    if (command.arguments == nullptr) return write("501 5.5.4 Syntax: EHLO hostname\r\n");
    reset(false);
    _incoming.helo = command.arguments;
    _incoming.hasHelo = true;
    _incoming.extended = true;
    write(FeaturesMessage(_host, _config.maxSize(), _config.dsnAdvertise(), secure() && !_authenticated,
                          !_secure && _context->tls() != nullptr)
              .text);
}

void Receiver::onMailFrom(const Command &command)
{
    if (!_incoming.hasHelo) return write("503 5.5.1 It's polite to say HELO first\r\n");
    // the recipients accepted so far belong to the first sender
    if (_incoming.envelope && _incoming.begun) return write("503 5.5.1 Sender already specified\r\n");
    const char *arguments = command.arguments;
    if (arguments == nullptr || std::strlen(arguments) < 5 || !startsWith(arguments, "FROM:"))
        return write("501 5.5.4 Syntax: MAIL FROM:<address>\r\n");
    if (const char *size = command["SIZE"])
    {
        const size_t digits = std::strspn(size, "0123456789");
        if (digits == 0 || size[digits] != '\0') return write("501 5.5.4 Invalid SIZE parameter\r\n");
        // a number too long for 64 bits is above any limit
        const char *significant = size + std::strspn(size, "0");
        if (std::strlen(significant) > 19 || std::strtoull(significant, nullptr, 10) > _config.maxSize())
            return write("552 5.3.4 Message size exceeded\r\n");
    }
    const char *ret = command["RET"];
    if (ret != nullptr && strcasecmp(ret, "FULL") != 0 && strcasecmp(ret, "HDRS") != 0)
        return write("501 5.5.4 Invalid RET parameter\r\n");
    const char *envid = command["ENVID"];
    if (envid != nullptr && (*envid == '\0' || std::strlen(envid) > 100 || !Command::xtextValid(envid)))
        return write("501 5.5.4 Invalid ENVID parameter\r\n");
    if (!_incoming.mailfrom(command)) return write("501 5.1.7 Invalid email address\r\n");
    // the sender stays set whatever a plugin replies
    _plugins.onIncomingMailFrom(&*_incoming.envelope,
                                [this]
                                {
                                    // a sender that a plugin refused began no transaction: the client may name
                                    // another
                                    _incoming.begun = _response.total == 0 || _response.first() == '2';
                                    write("250 2.1.0 Sender OK\r\n");
                                });
}

RabbitMQ::Publisher *Receiver::nextPublisher()
{
    auto *publishers = _server.publishers();
    return publishers == nullptr ? nullptr : &publishers->next();
}

void Receiver::onRecipient(const Command &command)
{
    if (!_incoming.hasHelo) return write("503 5.5.1 It's polite to say HELO first\r\n");
    if (!_incoming.envelope) return write("503 5.5.1 Send Mail From: first\r\n");
    const char *arguments = command.arguments;
    if (arguments == nullptr || std::strlen(arguments) < 3 || !startsWith(arguments, "TO:"))
        return write("501 5.5.4 Syntax: RCPT TO:<address>\r\n");
    if (!command.postmaster && (command.invalid || !command.address))
        return write("501 5.1.3 Invalid email address\r\n");
    if (const char *notify = command["NOTIFY"]; notify != nullptr && !notification(notify))
        return write("501 5.5.4 Invalid NOTIFY parameter\r\n");
    // a bare postmaster is the one at the name this server greets with
    std::shared_ptr<Email::Address> address = command.address;
    if (command.postmaster)
    {
        try
        {
            const std::string text = "postmaster@" + _host;
            address = std::make_shared<Email::LooseAddress>(text.data(), text.size());
        }
        catch (const std::exception &)
        {
            return write("501 5.1.3 Invalid email address\r\n");
        }
    }
    const auto &rules = _context->snapshot()->addresses();
    const Local::Address *rule = nullptr;
    if (rules)
        for (const auto &candidate : rules->addresses())
            if (candidate.matches(address->utf8().c_str()))
            {
                rule = &candidate;
                break;
            }
    Email::Identifier identifier(static_cast<long>(now()), _server.identifier());
    Recipient *recipient = _incoming.recipients.add(identifier.text(), command, rules, rule, address);
    if (recipient == nullptr) return write("501 5.1.3 Invalid email address\r\n");
    _plugins.onIncomingRecipient(recipient,
                                 [this, recipient, postmaster = command.postmaster] { relay(recipient, postmaster); });
}

void Receiver::relay(Recipient *recipient, bool postmaster)
{
    // a plugin may have made the recipient local, or answered the command itself; every client may reach our
    // postmaster
    const bool allowed = _authenticated || recipient->local() || postmaster;
    const bool answered = _response.total > 0;
    const bool accepted = answered && _response.first() == '2';
    if ((allowed && (!answered || accepted)) || (!allowed && accepted)) return write("250 2.1.5 Recipient OK\r\n");
    auto *publishers = _server.publishers();
    if (publishers != nullptr && publishers->at(0).hasRefused())
    {
        _incoming.recipients.accepted = false;
        return write("250 2.1.5 Recipient-OK\r\n");
    }
    _incoming.recipients.pop();
    write("554 5.7.1 Relay access denied\r\n");
}

void Receiver::onData(const Command &command)
{
    (void)command;
    if (!_incoming.hasHelo) return write("503 5.5.1 It's polite to say HELO first\r\n");
    if (!_incoming.envelope) return write("503 5.5.1 Send Mail From: first\r\n");
    if (_incoming.recipients.empty()) return write("503 5.5.1 No recipients\r\n");
    _incoming.data.clear();
    write("354 End data with <CR><LF>.<CR><LF>\r\n");
    _state = body;
    // the text is read as raw bytes: an empty first line in the same packet is the message's, not a command line
    hold();
}

void Receiver::onReset(const Command &command)
{
    (void)command;
    reset(false);
    write("250 2.0.0 Ok\r\n");
}

void Receiver::onNoop(const Command &command)
{
    (void)command;
    write("250 2.0.0 Ok\r\n");
}

void Receiver::onQuit(const Command &command)
{
    (void)command;
    write("221 2.0.0 Bye\r\n");
    close();
}

void Receiver::onStartTls(const Command &command)
{
    (void)command;
    if (_secure) return write("503 5.5.1 STARTTLS: Inception not supported\r\n");
    if (_context->tls() == nullptr) return write("502 5.5.2 Missing the key to perform this operation\r\n");
    _plugins.onIncomingSecured(
        [this]
        {
            write("220 2.0.0 Ready to start TLS\r\n");
            // bytes that came with STARTTLS in the clear go with the plain watcher: never read as commands
            _socket.startTls(*_context->tls(), handshakeLimit, nullptr);
            _secure = true;
            reset(true);
        });
}

void Receiver::onUnknown(const Command &command)
{
    write(UnknownCommandMessage(command.verb()).text);
}

void Receiver::onReceived(size_t index, Recipient &recipient, Norvander::JSON::Value &record)
{
    (void)index;
    // counted now: the message hook may hold the record past the hand-over's end
    _pending.fetch_add(1);
    _received.emplace_back(&recipient, record);
    nextReceived();
}

void Receiver::nextReceived()
{
    // every record of a large message is a copy of it in its publisher: they are made one after the other
    while (!_received.empty() && !_plugins.pending() && !(_serial && _flying.load() > 0))
    {
        auto [recipient, record] = std::move(_received.front());
        _received.pop_front();
        // the handle shares the record: what a plugin changes is what goes out
        _plugins.onIncomingMessage(record, recipient,
                                   [this, recipient = recipient, record = record]() mutable
                                   { publish(*recipient, record); });
    }
}

void Receiver::publish(Recipient &recipient, Norvander::JSON::Value &record)
{
    // a hook may have removed the members: the recipient's own identifier and address stand in
    recipient.queuedId = record.contains("message-id") ? record["message-id"].str() : recipient.identifier();
    recipient.queuedFor = record.contains("recipient") ? record["recipient"].str() : recipient.address()->utf8();
    _flying.fetch_add(1);
    // a plugin that answered with anything but success refuses the record
    if (_response.total > 0 && _response.first() != '2')
    {
        RabbitMQ::Publisher *refused = nextPublisher();
        if (refused == nullptr || !refused->toRefused(record, this)) grounded();
        return;
    }
    RabbitMQ::Publisher *publisher = nextPublisher();
    bool queued = false;
    if (publisher != nullptr)
    {
        if (recipient.local() && _incoming.report() && publisher->hasReports())
            queued = publisher->toReports(record, this);
        if (queued) return;
        if (recipient.local() && recipient.rule() != nullptr)
            queued = publisher->toLocal(recipient.rule()->routingkey(), record, this);
        else
            queued = publisher->toInbox(record, this);
    }
    if (!queued) grounded();
}

void Receiver::onRejected(size_t index, Norvander::JSON::Value &record)
{
    (void)index;
    auto &recipient = _incoming.recipients[index];
    recipient.queuedId = recipient.identifier();
    recipient.queuedFor = recipient.address()->utf8();
    RabbitMQ::Publisher *publisher = nextPublisher();
    _pending.fetch_add(1);
    _flying.fetch_add(1);
    if (publisher == nullptr || !publisher->toRefused(record, this)) grounded();
}

void Receiver::onHandedOver()
{
    if (_pending.fetch_sub(1) == 1) onSynchronize();
}

void Receiver::confirm(const Norvander::JSON::Value &record)
{
    if (RabbitMQ::Publisher *publisher = nextPublisher()) publisher->toDeliveryStatusNotifications(record, nullptr);
}

void Receiver::failed()
{
    _failed.fetch_add(1);
    if (_pending.fetch_sub(1) == 1) onSynchronize();
}

void Receiver::grounded()
{
    _flying.fetch_sub(1);
    failed();
}

void Receiver::onPublished(RabbitMQ::PublishOperation *operation)
{
    (void)operation;
    landed();
}

void Receiver::onFailed(RabbitMQ::PublishOperation *operation)
{
    if (operation->gone()) _ending.store(true);
    _failed.fetch_add(1);
    landed();
}

void Receiver::landed()
{
    std::lock_guard lock(_waking);
    // the last record in flight lets the next one of a large message go
    const bool last = _flying.fetch_sub(1) == 1;
    if (_pending.fetch_sub(1) == 1 || last) _wakeup.synchronize();
}

void Receiver::onSynchronize()
{
    // the record before has landed: a large message's next one goes
    if (_publishing && _serial) nextReceived();
    if (!_publishing || _pending.load() > 0) return;
    _publishing = false;
    if (_gone) return ended();
    // answered already, when the grace ran out: the socket's end follows
    if (_state == closed) return;
    reply();
    reset(false);
    // A record lost with its publisher's connection means the broker is gone, and the program ends: the session ends
    // after this reply, as it would once the end reaches it, instead of taking a next command that the end cuts off.
    if (_ending.load()) _stopping = true;
    attach();
}

void Receiver::reply()
{
    if (const char *refusal = _incoming.refusal()) return write(refusal);
    if (!_incoming.recipients.accepted) return write("550 5.7.1 Sorry, don't recognize you\r\n");
    if (!_incoming.parsed()) return write("550 5.6.0 Sorry, your input data could not be recognized\r\n");
    if (_failed.load() > 0) return write("452 4.3.1 Failed to store message\r\n");
    const size_t count = _incoming.recipients.size();
    std::vector<std::pair<std::string_view, std::string_view>> queued;
    queued.reserve(count);
    for (size_t index = 0; index < count; ++index)
    {
        const auto &recipient = _incoming.recipients[index];
        queued.emplace_back(recipient.queuedId, recipient.queuedFor);
    }
    for (const std::string &line : QueuedMessage(queued).lines)
        write(line);
}

void Receiver::onStopping()
{
    _stopping = true;
    settle();
}

void Receiver::onOverdue()
{
    _stopping = true;
    // what the client or the broker still owes is not waited for: a message without its reply gets this one, a
    // temporary failure, and the session goes once its publishes have reported
    if (_state != closed) goodbye();
}

bool Receiver::settle()
{
    if (_state == closed) return true;
    // a hook, a login check, the checks or the publishing of a message: the reply they lead to comes first
    if (_detached > 0 || _publishing || _plugins.pending()) return false;
    switch (_state)
    {
    case proxying:
        // nothing was said yet, and nothing can be said before the header
        close();
        return true;
    case body:
    case greeting:
        // the message is answered once its end has come; the greeting once the connect hook ended
        return false;
    case penalty:
        // the refusal is not held back any longer
        write("535 5.7.1 Sorry, don't know anyone with those credentials\r\n");
        break;
    default:
        break;
    }
    goodbye();
    return true;
}

void Receiver::goodbye()
{
    _response.clear();
    // before its greeting the session is on no loop yet
    if (_socket.loop() == nullptr) _socket.attach(_context->loop());
    // a client in the middle of its TLS handshake cannot read a reply yet, and may never finish it: it goes with
    // the stop, so that no peer holds the stop for the handshake's limit
    if (_socket.handshaking())
    {
        _socket.disconnect();
        return onLost(&_socket);
    }
    write("421 4.3.2 Service shutting down\r\n");
    close();
}

void Receiver::onClosed(Norvander::Network::TcpSocket *socket)
{
    (void)socket;
    if (!_spies.empty()) _spies.send(Events::Closed());
    ended();
}

void Receiver::onLost(Norvander::Network::TcpSocket *socket)
{
    (void)socket;
    if (!_spies.empty()) _spies.send(Events::Lost());
    ended();
}

void Receiver::ended()
{
    _state = closed;
    _gone = true;
    _timer.stop();
    // a pending hook ends first; the close hook follows from onReady
    if (_plugins.pending()) return;
    closeHook();
}

void Receiver::closeHook()
{
    if (_closing)
    {
        // the last publish reported after the close hook ended
        if (_closed && !_publishing) _idle.start(_context->loop()->loop());
        return;
    }
    _closing = true;
    _plugins.onIncomingClose(
        [this]
        {
            _closed = true;
            if (!_publishing) _idle.start(_context->loop()->loop());
        });
}

void Receiver::onIdle()
{
    _idle.stop();
    delete this;
}

} // namespace Smtp

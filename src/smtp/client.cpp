#include "smtp/client.h"

#include "capacity/reduced.h"
#include "capacity/setting.h"
#include "config/smtp.h"
#include "dkim/cache.h"
#include "email/handler.h"
#include "email/message.h"
#include "foundation/filter/combinecalls.h"
#include "mail/message.h"
#include "mime/capabilities.h"
#include "mime/object.h"
#include "network/buffer.h"
#include "openssl/exception.h"
#include "responses/matches.h"
#include "smtp/commands.h"
#include "smtp/events.h"
#include "smtp/socket.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtainfo.h"
#include "status/pipes/smtpsender.h"
#include "threads/connections.h"
#include "threads/context.h"

#include <ev.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>

namespace Smtp
{

namespace
{
const char refused[] = "Authentication refused without TLS";
const char unsafeAddress[] = "Envelope address contains CR, LF or NUL";
const char noContent[] = "Message has no content to send";
const char noSmtputf8[] = "5.6.7 SMTPUTF8 required but not offered";
const char hidden[] = "****\r\n";
const char hiddenPlain[] = "AUTH PLAIN ****\r\n";
} // namespace

double Deadline::wait(double now, double seconds, double fires)
{
    _end = now + std::max(seconds, 0.0);
    if (fires > 0 && fires <= _end) return -1;
    return std::min(_end - now, longest);
}

double Deadline::fired(double now) const
{
    if (_end == 0 || now >= _end) return -1;
    return std::min(_end - now, longest);
}

Client::Client(Threads::Context *context, const Config::SMTP &config, Sender *sender,
               std::unique_ptr<Environment> environment)
    : TcpLineHandler(maximumLine), _context(context), _config(config), _sender(sender),
      _environment(std::move(environment)), _timer(nullptr, 0, 0, this),
      _credentials(config.sink(), sender->smarthost()), _features(_credentials), _socket(context->loop(), this),
      _plugins(context->plugins(), static_cast<Connection *>(this)), _enrolment(context, this)
{
    if (auto *counter = _environment->connections()) counter->connecting(1);
    _count = Count::Connecting;
    const auto &mta = *sender->mtainfo();
    const auto &sink = config.sink();
    Norvander::Dns::IpAddress local = mta.bind(_environment->local());
    Norvander::Dns::IpAddress remote;
    uint16_t port;
    if (sink.address())
    {
        _sink = true;
        remote = *sink.address();
        port = sink.port();
        _server = remote;
    }
    else
    {
        const auto &smarthost = sender->smarthost();
        // Without an object of its own the message goes by the configured smarthost, whose port port() gives.
        bool named = smarthost.hostname().utf8() != nullptr || smarthost.value().type() == fjson_type_null;
        _port = named ? static_cast<uint16_t>(smarthost.port()) : 25;
        port = mta.port(_port);
        remote = mta.connect(_environment->remote());
        _server = _environment->remote();
    }
    watch(false);
    introduce(local);
    const auto &connection = sender->connection();
    if (!_socket.connect(local, remote, port, connection.timeout_connect))
    {
        // Reported from the timer, so that the pipe never hears of a failure inside its own call.
        wait(0);
        return;
    }
    _socket.setNodelay(true);
}

Client::~Client()
{
    forget();
    // A client let go before its end was reported still holds its place in the counts.
    uncount();
    _timer.stop();
}

bool Client::secure() const
{
    return _socket.ssl() != nullptr;
}

bool Client::authenticated() const
{
    if (_credentials.user() == nullptr) return false;
    return _state == Result::State::Storage || (_state >= Result::State::Mailfrom && _state <= Result::State::Idle);
}

void Client::onBusy(const Plugins *)
{
    _socket.detach();
}

void Client::onReady(const Plugins *)
{
    _socket.attach(_context->loop());
    _socket.report();
}

double Client::now() const
{
    return ev_now(_context->loop()->loop());
}

size_t Client::send(const char *data, size_t size)
{
    size_t written = _socket.write(data, size, true);
    _bytes += written;
    if (!_spies.empty()) shown(data, written);
    return written;
}

void Client::shown(const char *data, size_t size)
{
    // A password, even encoded, is never shown on the console.
    switch (_state)
    {
    case Result::State::Authplain:
        return _spies.send(Events::Sent(hiddenPlain));
    case Result::State::Authpassword:
    case Result::State::Authresponse:
        return _spies.send(Events::Sent(hidden));
    default:
        return _spies.send(Events::Sent(std::string_view(data, size)));
    }
}

void Client::watch(bool reused)
{
    Web::Pool *pool = _context->spies();
    if (pool == nullptr) return;
    const Status::PipePair *pair = _sender->mtadomaingroup();
    _spies.update(*pool, now(), _environment->local(), _environment->remote(),
                  pair != nullptr ? pair->domaingroup() : nullptr, _sender->tags(), reused);
}

void Client::introduce(const Norvander::Dns::IpAddress &local)
{
    if (_spies.empty()) return;
    Events::Connect::Address from(local, &_sender->mtainfo()->hostname());
    Events::Connect::Address to(_server, _sink ? nullptr : &_environment->reverse());
    if (_sink) to.set("hostname", Norvander::JSON::Value(_config.sink().hostname()));
    _spies.send(Events::Connect(from, to));
}

void Client::idle()
{
    if (_spies.empty()) return;
    _spies.send(Events::Idle());
    _spies.detach();
}

void Client::idle(double seconds)
{
    if (!_spies.empty()) _spies.send(Events::Idle(seconds));
}

void Client::command(const CommandMessage &message, unsigned answers)
{
    _due += answers;
    send(message.data(), message.size());
}

void Client::command(const char *text)
{
    ++_due;
    send(text, strlen(text));
}

void Client::arm(double delay)
{
    _timer.stop();
    _timer.set(delay, 0);
    _timer.start(_context->loop()->loop());
}

void Client::wait(double seconds)
{
    double current = now();
    double fires = _timer.loop() != nullptr ? current + _timer.remaining() : 0;
    double delay = _deadline.wait(current, seconds, fires);
    if (delay >= 0) arm(delay);
}

void Client::uncount()
{
    auto *counter = _environment->connections();
    if (counter != nullptr && _count == Count::Connecting) counter->connecting(-1);
    if (counter != nullptr && _count == Count::Connected) counter->connected(-1);
    _count = Count::None;
}

void Client::connected()
{
    uncount();
    if (auto *counter = _environment->connections()) counter->connected(1);
    _count = Count::Connected;
    _state = Result::State::Intro;
    _due = 1;
    wait(_sender->connection().timeout_intro);
}

std::string Client::name() const
{
    const auto &host = _sender->mtainfo()->hostname();
    const char *text = _features.smtputf8() ? host.utf8() : host.ascii();
    return text != nullptr ? text : "";
}

std::string Client::sslErrors(const std::vector<std::string> &messages)
{
    if (messages.empty()) return {};
    std::string text = "SSL error: ";
    for (size_t i = 0; i < messages.size(); ++i)
    {
        if (i > 0) text.append("; ");
        text.append(messages[i]);
    }
    return text;
}

void Client::quit(bool send)
{
    _state = Result::State::Unknown;
    // no answer to it is read
    if (send) this->send("QUIT\r\n", 6);
    _timer.stop();
    _deadline.clear();
    // A socket that is already down reports nothing more: its end is told from the timer instead.
    if (!_socket.close())
    {
        _down = true;
        arm(0);
    }
}

bool Client::givenUp() const
{
    return _features.pipelining() && _message.empty() &&
           (_state == Result::State::Rcptto || _state == Result::State::Data || _state == Result::State::Message);
}

void Client::report(const Answer &answer)
{
    std::string text = _reply.text();
    if (const auto *floods = _environment->floods())
        if (const auto *rule = floods->match(text.c_str())) _sender->onCapacity(this, answer, rule);
    _sender->onPatterns(this, answer, _environment->patterns(text.c_str()));
    if (givenUp()) return;
    drop();
    _sender->onError(this, _state, Result::Type::Error, _reply);
}

// ---- socket events ----

void Client::connectFailed(Result::Internal internal)
{
    drop();
    if (!_spies.empty()) _spies.send(Events::Failure());
    uncount();
    _state = Result::State::Unknown;
    _timer.stop();
    _deadline.clear();
    _sender->onError(this, Result::State::Connect, internal);
    _sender->onLost(this);
}

void Client::onFailure(Norvander::Network::TcpSocket *)
{
    connectFailed(Result::Internal::ConnectRefused);
}

void Client::onTimeout(Norvander::Network::TcpSocket *)
{
    connectFailed(Result::Internal::ConnectNoResponse);
}

void Client::onConnected(Norvander::Network::TcpSocket *socket)
{
    if (!_sink)
    {
        if (_sender->mtainfo()->handshake(socket, _environment->local(), _environment->remote(), _port, this))
        {
            _state = Result::State::Handshake;
            _timer.stop();
            _deadline.clear();
            return;
        }
    }
    connected();
}

void Client::onCompleted()
{
    connected();
}

void Client::onFailed(const char *)
{
    // Closed at the pipe's request while the handshake held the socket: the handshake took the socket's report.
    if (_state == Result::State::Close) return onClosed(&_socket);
    drop();
    if (!_spies.empty()) _spies.send(Events::Failure());
    uncount();
    _sender->onError(this, Result::State::Handshake, Result::Internal::ConnectRefused);
    quit(false);
}

void Client::onSecured(Norvander::Network::TcpSocket *socket)
{
    _tls = false;
    _sender->onSecured(this, socket);
    _features.clear();
    ehlo();
}

void Client::onClosed(Norvander::Network::TcpSocket *)
{
    if (!_spies.empty()) _spies.send(Events::Closed());
    uncount();
    _timer.stop();
    if (_state == Result::State::Close)
        _sender->onClosed(this);
    else
        _sender->onLost(this);
}

void Client::onLost(Norvander::Network::TcpSocket *socket)
{
    if (_state == Result::State::Rset || _state == Result::State::Close || _state == Result::State::Unknown)
        return onClosed(socket);
    // the end of the bytes that answered nothing: they decide, not the loss
    if (_desync != Desync::none) return outOfTurn(nullptr, 0);
    if (!_spies.empty()) _spies.send(Events::Lost());
    uncount();
    _timer.stop();
    _deadline.clear();
    if (!givenUp())
    {
        drop();
        switch (_state)
        {
        case Result::State::Message:
            if (_sender->connection().flags.value({Capacity::Flags::LOST_MEANS_DELIVERED}) == 0)
                _sender->onError(this, _state, Result::Internal::ConnectionLost);
            else
                _sender->onUnconfirmedDelivery(this);
            break;
        case Result::State::Starttls:
        {
            _sender->onSecureFailed(this, socket);
            // A handshake that ran out of time failed no call of OpenSSL: the pair remembers the failed TLS, and
            // the message goes again without STARTTLS rather than failing its attempt. Otherwise the handshake's own
            // errors, never what other connections on this thread left behind.
            if (socket->tlsExpired()) break;
            std::string errors = sslErrors(socket->tlsErrors());
            if (!errors.empty()) _sender->onError(this, _state, Result::Type::Error, errors.data(), errors.size());
            break;
        }
        case Result::State::Idle:
            break;
        default:
            _sender->onError(this, _state, Result::Internal::ConnectionLost);
        }
    }
    _state = Result::State::Unknown;
    _sender->onLost(this);
}

void Client::onOverflow(Norvander::Network::TcpSocket *, Norvander::Network::Buffer *buffer)
{
    // the start of the line is enough to tell what the server sent
    std::string bytes(std::min(buffer->size(), maximumLine), '\0');
    bytes.resize(buffer->copyto(bytes.data(), 0, bytes.size()));
    invalid(bytes.data(), bytes.size());
}

void Client::invalid(const char *line, size_t size)
{
    drop();
    _reply.clear();
    _sender->onError(this, _state, Result::Type::Invalid, line, std::min(size, maximumLine));
    quit(false);
}

size_t Client::onLine(Norvander::Network::TcpSocket *, const char *line, size_t size)
{
    // Nothing is read once the client gave up, so no state handles a line twice.
    // Plaintext behind the 220 to STARTTLS was injected before the handshake: it is never a reply.
    if (_state == Result::State::Unknown || _state == Result::State::Close || _tls) return size;
    // a reply that came while a plugin holds a hook waits in the socket's buffer
    if (_plugins.pending()) return 0;
    // A reply counts only in its turn: for a command (or a message's data with its final dot) that the server's
    // side has whole, and whose reply has not come yet. Anything else was sent before the server could have read
    // what it would answer, or answers nothing: taken as a reply, it could pass a refused message for sent. The
    // kernel is asked at a reply's first line: nothing is written before its last, and acknowledged stays so.
    if (_desync != Desync::none || _due == 0 || (_due == 1 && _reply.empty() && unreceived()))
    {
        outOfTurn(line, size);
        return size;
    }
    if (!_spies.empty() && _shown < Multiline::kept)
    {
        _shown += size;
        _spies.send(Events::Received(std::string_view(line, std::min(size, maximumLine))));
    }
    if (size > maximumLine)
    {
        invalid(line, size);
        return size;
    }
    Answer answer(line, size);
    if (!answer.valid() || !_reply.add(&answer))
    {
        invalid(line, size);
        return size;
    }
    if (_state == Result::State::Ehlo && _reply.code() == 250) _features.parse(answer);
    if (answer.more()) return size;
    --_due;
    _shown = 0;
    // What came behind the last reply due was on its way before anything this reply makes us write: it answers
    // nothing. The TLS handshake drops what came in the clear behind the 220 to STARTTLS.
    if (_due == 0 && following() > 0 && !(_state == Result::State::Starttls && answer.code() == 220))
    {
        // The final reply to the data or to RSET writes nothing towards the server: it stands, and only the session
        // ends. Any other reply would build on bytes out of step.
        _desync = Desync::failing;
        if (_state == Result::State::Message || _state == Result::State::Rset)
        {
            handle(answer);
            if (_state == Result::State::Unknown || _state == Result::State::Close) return size;
            _desync = Desync::ending;
        }
        _reply.clear();
        // a line still without its end is judged from the timer
        arm(0);
        return size;
    }
    handle(answer);
    _reply.clear();
    return size;
}

bool Client::unreceived() const
{
    if (_socket.pending()) return true;
    // The segment that carries a true reply acknowledges all we wrote before it, and the kernel takes the
    // acknowledgement before the reply: bytes still unacknowledged were not read when the server answered.
    int queued = 0;
    return ioctl(_socket.descriptor(), SIOCOUTQ, &queued) == 0 && queued > 0;
}

void Client::outOfTurn(const char *line, size_t size)
{
    size = std::min(size, maximumLine);
    if (!_spies.empty() && line != nullptr) _spies.send(Events::Received(std::string_view(line, size)));
    _reply.clear();
    Answer answer(line != nullptr ? line : "", line != nullptr ? size : 0);
    bool negative = answer.valid() && answer.code() >= 400 && answer.code() <= 599;
    // Nothing in hand to fail: a message that already has its result, RSET, or a server that closes an idle
    // connection with its 421.
    bool quiet =
        _desync == Desync::ending || _state == Result::State::Rset || (_state == Result::State::Idle && negative);
    _desync = Desync::none;
    if (!quiet && negative)
    {
        // the server's own refusal decides, as it would in its turn
        _reply.add(&answer);
        report(answer);
    }
    else if (!quiet && !givenUp())
    {
        drop();
        _sender->onError(this, _state, Result::Internal::OutOfTurn);
    }
    _reply.clear();
    abort();
}

void Client::abort()
{
    forget();
    _state = Result::State::Unknown;
    _timer.stop();
    _deadline.clear();
    // A server out of step gets nothing more: the rest of a message's data would end it as if in order.
    _socket.disconnect();
    _down = true;
    arm(0);
}

void Client::onExpired()
{
    if (_down) return onClosed(&_socket);
    if (_desync != Desync::none) return outOfTurn(nullptr, 0);
    if (_state == Result::State::Connect) return onFailure(&_socket);
    if (_state == Result::State::Storage || _state == Result::State::Idle || _plugins.pending())
        return _deadline.clear();
    double delay = _deadline.fired(now());
    if (delay >= 0) return arm(delay);
    timedOut();
}

void Client::onOverdue()
{
    // Already ending, or waiting for what no server holds up: the message store, a plugin, the connect and a proxy's
    // handshake, which have limits of their own.
    if (_down || _state == Result::State::Unknown || _state == Result::State::Close ||
        _state == Result::State::Storage || _state == Result::State::Connect || _state == Result::State::Handshake ||
        _plugins.pending())
        return;
    if (_state == Result::State::Idle) return quit(true);
    timedOut();
}

void Client::timedOut()
{
    _deadline.clear();
    if (!_spies.empty()) _spies.send(Events::Timeout());
    if (!givenUp())
    {
        drop();
        if (_state == Result::State::Message)
        {
            if (_sender->connection().flags.value({Capacity::Flags::TIMEOUT_MEANS_DELIVERED}) == 1)
                _sender->onUnconfirmedDelivery(this);
            else
                _sender->onError(this, _state, Result::Internal::ResponseTimeout);
        }
        else if (_state != Result::State::Rset && _state != Result::State::Close)
            _sender->onError(this, _state, Result::Internal::ResponseTimeout);
    }
    quit(false);
}

// ---- replies ----

void Client::handle(const Answer &answer)
{
    switch (_state)
    {
    case Result::State::Intro:
        return greeted(answer);
    case Result::State::Ehlo:
    case Result::State::Helo:
    case Result::State::Starttls:
        return ehlo(answer);
    case Result::State::Authplain:
    case Result::State::Authlogin:
    case Result::State::Authusername:
    case Result::State::Authpassword:
    case Result::State::Authcram:
    case Result::State::Authresponse:
        return authenticate(answer);
    default:
        return transaction(answer);
    }
}

void Client::greeted(const Answer &answer)
{
    if (answer.code() != 220)
    {
        report(answer);
        return quit(false);
    }
    // The first word of the first line: a multi-line greeting keeps it at the start of the joined text.
    std::string text = _reply.text();
    _greeting = text.substr(0, text.find(' '));
    ehlo();
}

void Client::ehlo()
{
    _state = Result::State::Ehlo;
    command(EhloMessage(name()));
    wait(_sender->connection().timeout_ehlo);
}

void Client::ehlo(const Answer &answer)
{
    int code = answer.code();
    if (_state == Result::State::Ehlo)
    {
        if (code == 250) return proceed(true);
        if (code >= 400 && code <= 499)
        {
            report(answer);
            return quit(true);
        }
        _state = Result::State::Helo;
        command(HeloMessage(name()));
        return wait(_sender->connection().timeout_helo);
    }
    if (_state == Result::State::Helo)
    {
        if (code == 250) return ready();
        report(answer);
        return quit(true);
    }
    // STARTTLS
    if (code != 220)
    {
        // What the server refuses it does not offer: a message that needs TLS is not for this connection.
        _features.refused();
        return ready();
    }
    const char *host = _sender->hostname().ascii();
    if (!_socket.startTls(_sender->connection().timeout_tls, host != nullptr ? host : ""))
    {
        // the socket cleared the thread's queue before it tried: what is there now is this start's
        std::string errors = sslErrors(Norvander::OpenSSL::Errors().messages());
        if (!errors.empty())
        {
            drop();
            _sender->onError(this, _state, Result::Type::Error, errors.data(), errors.size());
        }
        else
            report(answer);
        return quit(false);
    }
    // The socket bounds the handshake itself and reports a slow one as lost.
    _tls = true;
    _timer.stop();
    _deadline.clear();
}

void Client::proceed(bool afterEhlo)
{
    (void)afterEhlo;
    const auto &connection = _sender->connection();
    if (!secure() && _features.starttls() && !_sender->nostarttls() &&
        connection.security.value() != Capacity::Security::never)
    {
        _state = Result::State::Starttls;
        command("STARTTLS\r\n");
        return wait(connection.timeout_starttls);
    }
    if (_features.crammd5())
    {
        _state = Result::State::Authcram;
        _authentication = Norvander::JSON::Value("cram-md5");
        command("AUTH CRAM-MD5\r\n");
        return wait(connection.timeout_authcram);
    }
    if (!_features.login() && !_features.plain()) return ready();
    // A password in the clear only over TLS, or to a server on this machine: nothing else may read it.
    if (!secure() && !_server.loopback())
    {
        drop();
        _sender->onError(this, _state, Result::Type::Invalid, refused, sizeof(refused) - 1);
        return quit(true);
    }
    if (_features.login())
    {
        _state = Result::State::Authlogin;
        _authentication = Norvander::JSON::Value("login");
        command("AUTH LOGIN\r\n");
        return wait(connection.timeout_authlogin);
    }
    _state = Result::State::Authplain;
    _authentication = Norvander::JSON::Value("plain");
    command(AuthPlainMessage(_credentials));
    wait(connection.timeout_authplain);
}

void Client::settle()
{
    _state = Result::State::Idle;
    _timer.stop();
    _deadline.clear();
}

void Client::ready()
{
    settle();
    _sender->onConnected(this, _features);
}

void Client::authenticate(const Answer &answer)
{
    const auto &connection = _sender->connection();
    int code = answer.code();
    switch (_state)
    {
    case Result::State::Authcram:
        if (code != 334) break;
        _state = Result::State::Authresponse;
        command(AuthResponseMessage(_credentials, answer.text(), answer.textSize()));
        return wait(connection.timeout_authresponse);
    case Result::State::Authlogin:
        if (code != 334) break;
        _state = Result::State::Authusername;
        command(Base64Message(_credentials.user()));
        return wait(connection.timeout_authusername);
    case Result::State::Authusername:
        if (code != 334) break;
        _state = Result::State::Authpassword;
        command(Base64Message(_credentials.password()));
        return wait(connection.timeout_authpassword);
    default:
        if (code == 235) return ready();
    }
    report(answer);
    quit(true);
}

bool Client::send(const Email::Deliverable &deliverable)
{
    if (_state != Result::State::Idle || deliverable.empty()) return false;
    ++_messages;
    _dataBytes = 0;
    if (!_spies.empty()) _spies.wakeup(now());
    watch(true);
    if (injectable(*deliverable.message()))
    {
        // Refused before a byte is written: the line break would end the command and start another one.
        _sender->onError(this, Result::State::Mailfrom, Result::Type::Invalid, unsafeAddress,
                         sizeof(unsafeAddress) - 1);
        _sender->onReusable(this);
        return true;
    }
    const Email::Message &message = *deliverable.message();
    if (!_features.smtputf8() && (unicodeMailbox(message.envelope) || unicodeMailbox(message.recipient)))
    {
        // Its ASCII form would name another mailbox: refused before a command goes out, for good, as the sender's
        // failure when the sender is the one that needs it.
        auto state = unicodeMailbox(message.envelope) ? Result::State::Mailfrom : Result::State::Rcptto;
        _sender->onError(this, state, Result::Type::Error, noSmtputf8, sizeof(noSmtputf8) - 1);
        _sender->onReusable(this);
        return true;
    }
    _message.assign(deliverable);
    _state = Result::State::Mailfrom;
    bool dsn = _features.dsn();
    if (_features.pipelining())
        command(PipelineMessage(_features, deliverable, dsn), 3);
    else
        command(MailFromMessage(_features, deliverable, dsn));
    wait(_sender->connection().timeout_mailfrom);
    return true;
}

void Client::transaction(const Answer &answer)
{
    const auto &connection = _sender->connection();
    int code = answer.code();
    bool pipelining = _features.pipelining();
    // The server closes the channel: nothing more it answers on it is worth waiting for, and the next message would
    // only meet a closed socket.
    if (code == 421 &&
        (_state == Result::State::Mailfrom || _state == Result::State::Rcptto || _state == Result::State::Data))
    {
        report(answer);
        return quit(true);
    }
    switch (_state)
    {
    case Result::State::Mailfrom:
    {
        // With PIPELINING the next commands are on their way already: their replies are awaited either way.
        bool accepted = code == 250;
        if (!accepted) report(answer);
        if (!accepted && !pipelining)
        {
            settle();
            return _sender->onReusable(this);
        }
        _state = Result::State::Rcptto;
        if (!pipelining) command(RcptToMessage(_features, _message.deliverable(), _features.dsn()));
        return wait(connection.timeout_rcptto);
    }
    case Result::State::Rcptto:
    {
        bool accepted = code == 250 || code == 251 || code == 252;
        if (!accepted) report(answer);
        if (!accepted && !pipelining)
        {
            settle();
            return _sender->onInvalid(this);
        }
        _state = Result::State::Data;
        if (!pipelining) command("DATA\r\n");
        return wait(connection.timeout_data);
    }
    case Result::State::Data:
    {
        // Refused on an earlier pipelined reply: this one only ends the transaction, which the server must open for
        // nothing when it answers 354 (the final dot alone closes it again, no byte of the message goes out).
        bool refused = givenUp();
        if (code == 354)
        {
            if (refused)
            {
                _state = Result::State::Message;
                command(".\r\n");
                return wait(connection.timeout_message);
            }
            if (_message.empty()) return quit(false);
            return data();
        }
        report(answer);
        if (!refused) return quit(true);
        settle();
        return _sender->onInvalid(this);
    }
    case Result::State::Message:
        if (!_spies.empty()) _spies.sleep(now());
        if (givenUp())
        {
            // whatever the server made of the empty data phase, the transaction is over, with its one result
            if (code != 250) report(answer);
            if (code == 421) return quit(true);
            settle();
            return _sender->onInvalid(this);
        }
        if (code == 250)
        {
            drop();
            settle();
            _sender->onConfirmedDelivery(this, _reply);
            return _sender->onReusable(this);
        }
        report(answer);
        return _sender->onInvalid(this);
    case Result::State::Rset:
        if (code == 250)
        {
            settle();
            return _sender->onReset(this);
        }
        return quit(true);
    default:
        return;
    }
}

void Client::data()
{
    _plugins.onOutData(&_message, [this] { choose(); });
}

void Client::choose()
{
    if (_message.empty()) return;
    // The channel that gave the message out went while the server made us wait for the data (a broker that died):
    // the broker gives it out again, so the data would only make a second copy. The connection ends before it and
    // the server drops the transaction; the delivery state lets go of the message.
    if (_message.deliverable().message()->origin().gone())
    {
        drop();
        return quit(false);
    }
    Norvander::Mail::Message *mime = _message.replacement();
    if (mime == nullptr) mime = _message.deliverable().message()->parsed.get();
    if (mime != nullptr) return write(mime);
    if (_state == Result::State::Storage)
    {
        // A load that succeeded without a body: the message cannot be sent, and a QUIT would be taken as data.
        drop();
        _sender->onError(this, Result::State::Storage, Result::Type::Invalid, noContent, sizeof(noContent) - 1);
        return quit(false);
    }
    _state = Result::State::Storage;
    _timer.stop();
    _deadline.clear();
    _loader = new Email::Loader(_context, _message.deliverable().message(), this);
}

void Client::write(Norvander::Mail::Message *mime)
{
    const Email::Message &record = *_message.deliverable().message();
    if (!mime->keyed())
    {
        const char *host = _sender->mtainfo()->hostname().ascii();
        if (host == nullptr) host = "";
        if (DKIM::Cache *cache = _context->dkim()) cache->applyto(mime, host);
        record.dkim.applyto(mime, host);
    }
    // Signed bytes must reach the receiver as they were signed: no transfer encoding may change on the way.
    Norvander::Mime::Capabilities capabilities =
        mime->keyed() ? Norvander::Mime::Capabilities::standard() : Norvander::Mime::Capabilities(_features);
    mime->fix(capabilities);
    _state = Result::State::Message;
    uint64_t bytes;
    {
        Socket socket(&_socket, _collected, _spies.empty() ? nullptr : &_spies);
        {
            Norvander::Filter::CombineCalls combine(&socket);
            mime->object()->encode(capabilities, &combine, true);
        }
        socket.end();
        bytes = socket.bytes();
    }
    // the final reply, due once the kernel has everything, the final dot included
    _due = 1;
    _dataBytes = bytes;
    _bytes += bytes;
    if (!_spies.empty() && _spies.wantrender())
    {
        try
        {
            _spies.render(Events::Email(*mime, _sender->tags()));
        }
        catch (const std::exception &)
        {
            // a preview that cannot be made is only missing
        }
    }
    _plugins.onOutSent(capabilities, _message.deliverable(), mime,
                       [this] { wait(_sender->connection().timeout_message); });
}

void Client::forget()
{
    if (_loader != nullptr) _loader->forget();
    _loader = nullptr;
}

void Client::unloaded()
{
    _loader = nullptr;
    drop();
    quit(false);
}

void Client::onSuccess(const Email::Loader *)
{
    _loader = nullptr;
    choose();
}

void Client::onFailure(const Email::Loader *, Result::State state, Result::Internal code, const char *)
{
    unloaded();
    _sender->onError(this, state, code);
}

void Client::onReschedule(const Email::Loader *, long seconds)
{
    unloaded();
    _sender->onReschedule(this, seconds);
}

void Client::reset()
{
    _state = Result::State::Rset;
    command("RSET\r\n");
    wait(_sender->connection().timeout_rset);
}

void Client::close()
{
    if (_state == Result::State::Close) return;
    bool idle = _state == Result::State::Idle;
    drop();
    quit(idle);
    _state = Result::State::Close;
}

} // namespace Smtp

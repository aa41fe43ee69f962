/*
 * Carries one operation over one connection: connect, send header and message, half-close, collect
 * the answer until the peer closes, parse it and call the handler. The base class does the
 * transfer and the derived classes supply only the header and the parsing in onComplete(). A
 * request deletes itself at its end, either in fail() or in onLost(), and these two paths exclude
 * each other. Nothing may touch the object after either has run.
 */
#include "spamassassin/request.h"

#include "foundation/event/loop.h"
#include "network/buffer.h"
#include "spamassassin/client.h"
#include "spamassassin/handler.h"

#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

namespace Norvander::SpamAssassin
{

namespace
{
/// The score part that CHECK and REPORT answers start with: status line, then at once the Spam header.
bool scored(const std::string &response, bool &spam, float &score, float &threshold)
{
    // The starred conversions store nothing and do not count, so success is exactly 2. "SPAMD/1.1
    // 0 EX_OK", then "Spam: True ; 15.0 / 5.0", gives score 15 and threshold 5, hence spam; the
    // word "True" is skipped.
    if (sscanf(response.c_str(), "SPAMD/%*f 0 EX_OK\r\nSpam: %*5s ; %f / %f", &score, &threshold) != 2) return false;
    spam = score >= threshold;
    return true;
}

/// The status line of a TELL answer. The end position proves that " 0 EX_OK" matched too: sscanf's count alone
/// stops at the version.
bool told(const std::string &response)
{
    float version = 0;
    int end = -1;
    // "SPAMD/1.1 0 EX_OK" yields a count of 1 and end 17. With "SPAMD/1.1 76 EX_PROTOCOL" the
    // count is 1 as well, but %n is never reached and end stays -1.
    return sscanf(response.c_str(), "SPAMD/%f 0 EX_OK%n", &version, &end) == 1 && end >= 0;
}

/// The rule table of a REPORT answer: the lines after the dashed separator, up to the first that is not
/// "points name".
std::map<std::string, float> rules(const std::string &response)
{
    static const std::string separator =
        "---- ---------------------- --------------------------------------------------\n";
    std::map<std::string, float> result;
    size_t at = response.find(separator);
    if (at == std::string::npos) return result;
    for (at += separator.size(); at < response.size();)
    {
        size_t end = response.find('\n', at);
        if (end == std::string::npos) end = response.size();
        // one line at a time: a conversion must not run on into the next line
        std::string line = response.substr(at, end - at);
        float points = 0;
        // Room for the 22 characters the conversion may store and the terminating zero.
        char name[23];
        if (sscanf(line.c_str(), "%f %22s", &points, name) != 2) break;
        // A rule name that occurs twice keeps its first points, as emplace() does not overwrite.
        result.emplace(name, points);
        at = end + 1;
    }
    return result;
}

const double connectTimeout = 10.0;
} // namespace

// The client's limit is copied here, so a later change does not affect a running request. The
// timer gets no loop yet, because it is started only once the connection stands.
Request::Request(const Client *client, const char *data, size_t size, SpamAssassin::Handler *handler)
    : _client(client), _handler(handler), _socket(client->loop(), this), _data(data), _size(size),
      _limit(client->limit()), _timer(nullptr, 0, 0, this)
{
    if (!_socket.connect(client->address(), client->port(), connectTimeout))
        throw std::runtime_error("Unable to connect to spamassassin");
}

// Unlike fail() this does not delete the request: it runs inside onComplete(), and onLost()
// deletes afterwards.
void Request::malformed()
{
    _handler->onError(_client, "Malformed response received from spamd");
}

// The handler and client are copied out first, because the members are gone after the delete.
// Deleting before the callback means that a handler that throws leaves no request behind. The
// message must not lie in the request itself; the callers pass literals.
void Request::fail(const char *message)
{
    SpamAssassin::Handler *handler = _handler;
    const Client *client = _client;
    delete this;
    handler->onError(client, message);
}

void Request::onFailure(Network::TcpSocket *)
{
    fail("Unable to connect to spamassassin");
}

void Request::onTimeout(Network::TcpSocket *)
{
    fail("Unable to connect to spamassassin");
}

void Request::onConnected(Network::TcpSocket *socket)
{
    // The limit runs from here until the peer closes, so it covers the sending as well as the
    // answer.
    _timer.set(_limit, 0);
    _timer.start(_socket.loop()->loop());
    socket->wait();
}

// _sent counts header and message as one stream, so a partial write resumes at the right byte.
// With the 19-byte CHECK header and a message of 1000 bytes the total is 1019; at _sent 519 the
// message goes on from offset 500.
void Request::onWritable(Network::TcpSocket *socket)
{
    const std::string &head = header();
    const auto headerSize = static_cast<int64_t>(head.size());
    const int64_t total = headerSize + static_cast<int64_t>(_size);
    // Once everything is sent, a further call must not shut the connection down again.
    if (_sent >= total) return;
    if (_sent < headerSize)
    {
        _sent +=
            static_cast<int64_t>(socket->write(head.data() + _sent, static_cast<size_t>(headerSize - _sent), false));
        if (_sent < headerSize)
        {
            socket->wait();
            return;
        }
    }
    size_t offset = static_cast<size_t>(_sent - headerSize);
    if (offset < _size) _sent += static_cast<int64_t>(socket->write(_data + offset, _size - offset, false));
    // The header carries no length, so the half-close is what tells spamd that the message is
    // complete. An empty message gets here with the header alone.
    if (_sent == total)
        shutdown(socket->descriptor(), SHUT_WR);
    else
        socket->wait();
}

void Request::onData(Network::TcpSocket *, Network::Buffer *buffer)
{
    size_t before = _response.size();
    _response.resize(before + buffer->size());
    buffer->copyto(_response.data() + before, 0, buffer->size());
    // Takes the copied bytes out of the buffer, so that they are not appended a second time.
    buffer->shrink(buffer->size());
}

void Request::onLost(Network::TcpSocket *)
{
    // Stopped before the answer is reported, so that the limit cannot fire for a request that is
    // already finishing.
    _timer.stop();
    try
    {
        onComplete();
    }
    catch (...)
    {
        // the one callback has been made: a handler that throws must not keep the request alive
        delete this;
        throw;
    }
    delete this;
}

void Request::onExpired(Event::TimerWatcher *)
{
    fail("spamd did not answer in time");
}

const std::string &CheckRequest::header() const
{
    static const std::string text = "CHECK SPAMC/1.2\r\n\r\n";
    return text;
}

void CheckRequest::onComplete()
{
    bool spam = false;
    float score = 0, threshold = 0;
    if (!scored(_response, spam, score, threshold)) return malformed();
    _handler->onChecked(_client, spam, score, threshold);
}

const std::string &ReportRequest::header() const
{
    static const std::string text = "REPORT SPAMC/1.2\r\n\r\n";
    return text;
}

void ReportRequest::onComplete()
{
    bool spam = false;
    float score = 0, threshold = 0;
    if (!scored(_response, spam, score, threshold)) return malformed();
    // An answer without a rule table still counts as a report, with an empty map.
    _handler->onReported(_client, spam, score, threshold, rules(_response));
}

const std::string &HamRequest::header() const
{
    static const std::string text = "TELL SPAMC/1.2\r\nMessage-class: ham\r\nSet: local, remote\r\n\r\n";
    return text;
}

void HamRequest::onComplete()
{
    if (!told(_response)) return malformed();
    _handler->onHammed(_client);
}

const std::string &SpamRequest::header() const
{
    static const std::string text = "TELL SPAMC/1.2\r\nMessage-class: spam\r\nSet: local, remote\r\n\r\n";
    return text;
}

void SpamRequest::onComplete()
{
    if (!told(_response)) return malformed();
    _handler->onSpammed(_client);
}

const std::string &RemoveRequest::header() const
{
    static const std::string text = "TELL SPAMC/1.2\r\nRemove: local, remote\r\n\r\n";
    return text;
}

void RemoveRequest::onComplete()
{
    if (!told(_response)) return malformed();
    _handler->onRemoved(_client);
}

// A delay of 0 fires on a later turn of the loop, so the handler is not called from inside the
// operation that started the request.
ErrorRequest::ErrorRequest(const Client *client, const char *message, SpamAssassin::Handler *handler)
    : _client(client), _message(message), _handler(handler), _timer(client->loop(), 0, 0, this)
{
}

void ErrorRequest::onExpired(Event::TimerWatcher *)
{
    SpamAssassin::Handler *handler = _handler;
    const Client *client = _client;
    // Moved into a local so that the text outlives the delete and stays valid during the callback.
    std::string message = std::move(_message);
    delete this;
    handler->onError(client, message.c_str());
}

} // namespace Norvander::SpamAssassin

#pragma once
#include "foundation/event/handler.h"
#include "foundation/event/watcher.h"
#include "network/tcphandler.h"
#include "network/tcpsocket.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::SpamAssassin
{

class Client;
class Handler;

/**
 * One SPAMC request on a connection of its own: connect, send the header and
 * then the message, half-close, collect the answer until spamd closes, report
 * once and free itself. Made with new and never held by the caller. The
 * constructor throws std::runtime_error "Unable to connect to spamassassin" when
 * the connect cannot even start; every later failure goes to the handler.
 */
class Request : private Network::TcpHandler, private Event::TimerHandler
{
public:
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

protected:
    Request(const Client *client, const char *data, size_t size, SpamAssassin::Handler *handler);
    ~Request() override = default;

    /// The text in front of the message; the same object for every request of a kind.
    virtual const std::string &header() const = 0;
    /// Parses what spamd sent and makes the one callback.
    virtual void onComplete() = 0;

    /// For onComplete: "Malformed response received from spamd".
    void malformed();

    std::string _response;
    const Client *_client;
    SpamAssassin::Handler *_handler;

private:
    void onFailure(Network::TcpSocket *socket) override;
    void onTimeout(Network::TcpSocket *socket) override;
    void onConnected(Network::TcpSocket *socket) override;
    void onLost(Network::TcpSocket *socket) override;
    void onData(Network::TcpSocket *socket, Network::Buffer *buffer) override;
    void onWritable(Network::TcpSocket *socket) override;
    /// The answer did not come within the client's limit.
    using Event::TimerHandler::onExpired;
    void onExpired(Event::TimerWatcher *watcher) override;

    /// Reports the text and frees the request.
    void fail(const char *message);

    Network::TcpSocket _socket;
    int64_t _sent = 0;
    const char *_data;
    size_t _size;
    double _limit;
    Event::TimerWatcher _timer;
};

class CheckRequest : public Request
{
public:
    CheckRequest(const Client *client, const char *data, size_t size, SpamAssassin::Handler *handler)
        : Request(client, data, size, handler)
    {
    }

private:
    const std::string &header() const override;
    void onComplete() override;
};

class ReportRequest : public Request
{
public:
    ReportRequest(const Client *client, const char *data, size_t size, SpamAssassin::Handler *handler)
        : Request(client, data, size, handler)
    {
    }

private:
    const std::string &header() const override;
    void onComplete() override;
};

class HamRequest : public Request
{
public:
    HamRequest(const Client *client, const char *data, size_t size, SpamAssassin::Handler *handler)
        : Request(client, data, size, handler)
    {
    }

private:
    const std::string &header() const override;
    void onComplete() override;
};

class SpamRequest : public Request
{
public:
    SpamRequest(const Client *client, const char *data, size_t size, SpamAssassin::Handler *handler)
        : Request(client, data, size, handler)
    {
    }

private:
    const std::string &header() const override;
    void onComplete() override;
};

class RemoveRequest : public Request
{
public:
    RemoveRequest(const Client *client, const char *data, size_t size, SpamAssassin::Handler *handler)
        : Request(client, data, size, handler)
    {
    }

private:
    const std::string &header() const override;
    void onComplete() override;
};

/// A request that could not start: reports its text on the loop's next iteration, then frees itself.
class ErrorRequest final : private Event::TimerHandler
{
public:
    ErrorRequest(const Client *client, const char *message, SpamAssassin::Handler *handler);
    ErrorRequest(const ErrorRequest &) = delete;
    ErrorRequest &operator=(const ErrorRequest &) = delete;

private:
    ~ErrorRequest() = default;
    using Event::TimerHandler::onExpired;
    void onExpired(Event::TimerWatcher *watcher) override;

    const Client *_client;
    std::string _message;
    SpamAssassin::Handler *_handler;
    Event::TimerWatcher _timer;
};

} // namespace Norvander::SpamAssassin

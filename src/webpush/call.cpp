#include "webpush/call.h"

#include "browse/connection.h"
#include "browse/header.h"
#include "httpd/descriptions.h"
#include "openssl/publickey.h"
#include "webpush/encrypted.h"
#include "webpush/handler.h"
#include "webpush/salt.h"
#include "webpush/subscription.h"

#include <ctime>
#include <exception>

namespace Norvander::WebPush
{

void Call::send(Browse::Connection *connection)
{
    const Subscription &subscription = *_subscription;
    // everything that may throw comes before the first byte is written
    Salt salt;
    OpenSSL::Ecdh key;
    OpenSSL::EcPoint peer(subscription.key());
    Encrypted body(key, peer, subscription.secret(), _payload, salt);

    const Httpd::Timestamp date(static_cast<double>(std::time(nullptr)));
    const Browse::Url &endpoint = subscription.endpoint();
    std::string host = endpoint.host();
    // a service on another port must be told which one was asked for
    if (endpoint.effectiveport() != 443) host.append(":").append(std::to_string(endpoint.effectiveport()));
    std::string path = endpoint.path();
    std::string length = std::to_string(body.size());

    connection->request("POST", path.c_str(), path.size());
    connection->header("Host", host.c_str());
    connection->header("Date", date.c_str());
    connection->header("Content-length", length.c_str());
    connection->header("Content-type", "application/octet-stream");
    connection->header("Content-encoding", "aes128gcm");
    connection->header("TTL", "2419200");
    connection->header("Authorization", _authorization.c_str());
    connection->emptyline();
    connection->send(body.data(), body.size());
}

void Call::end(const char *failure)
{
    bool tell = !_reported;
    WebPush::Handler *handler = _handler;
    if (!_failure.empty()) failure = _failure.c_str();
    std::string message = failure == nullptr ? "" : failure;
    // gone before the handler hears of it: the handler may do anything, even end the client
    delete this;
    if (!tell || handler == nullptr) return;
    if (failure == nullptr)
        handler->onSuccess();
    else
        handler->onFailure(message.c_str());
}

void Call::onAvailable(Browse::Connection *connection)
{
    if (!_failure.empty()) return (void)connection->close();
    try
    {
        send(connection);
    }
    catch (const std::exception &error)
    {
        // told when the close comes back: a kept connection is offered from inside push()
        _failure = error.what();
        connection->close();
    }
}

void Call::onHeader(Browse::Connection *connection, const Browse::Header &header)
{
    (void)connection;
    _status = static_cast<int>(header.code());
}

void Call::onReceived(Browse::Connection *connection, const char *data, size_t size)
{
    (void)connection;
    _body.append(data, size);
}

void Call::onCompleted(Browse::Connection *connection)
{
    (void)connection;
    if (_status >= 200 && _status <= 299) return end(nullptr);
    if (!_body.empty())
    {
        std::string body = std::move(_body);
        return end(body.c_str());
    }
    end(("request failed with response code " + std::to_string(_status)).c_str());
}

void Call::onFailed(const char *message)
{
    end(message);
}

void Call::onExpired(Browse::Connection *connection)
{
    (void)connection;
    end("connection expired");
}

void Call::onLost(Browse::Connection *connection)
{
    (void)connection;
    end("connection lost");
}

void Call::onClosed(Browse::Connection *connection)
{
    (void)connection;
    end("connection closed before a response");
}

void Call::onAborted()
{
    // the caller stopped the push itself and expects no word of it
    _reported = true;
    end(nullptr);
}

} // namespace Norvander::WebPush

#pragma once
#include "browse/handler.h"

#include <memory>
#include <string>

namespace Norvander::WebPush
{

class Handler;
class Subscription;

/**
 * One push request on the HTTP client: it owns itself from Context::push until
 * it has reported to its handler once and the client has let go of it. Each
 * connection the client offers gets a fresh salt, one-time key and body.
 */
class Call final : public Browse::Handler
{
public:
    Call(std::shared_ptr<const Subscription> subscription, std::string payload, WebPush::Handler *handler)
        : _subscription(std::move(subscription)), _payload(std::move(payload)), _handler(handler)
    {
    }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    void authorize(std::string authorization) { _authorization = std::move(authorization); }

private:
    ~Call() = default;

    void onFailed(const char *message) override;
    void onExpired(Browse::Connection *connection) override;
    void onAvailable(Browse::Connection *connection) override;
    void onHeader(Browse::Connection *connection, const Browse::Header &header) override;
    void onReceived(Browse::Connection *connection, const char *data, size_t size) override;
    void onCompleted(Browse::Connection *connection) override;
    void onLost(Browse::Connection *connection) override;
    void onClosed(Browse::Connection *connection) override;
    void onAborted() override;

    /// Writes the request; throws what the encryption throws.
    void send(Browse::Connection *connection);
    /// Deletes the call, then tells the handler unless it was told already (null: success).
    void end(const char *failure);

    std::string _authorization;
    std::shared_ptr<const Subscription> _subscription;
    std::string _payload;
    WebPush::Handler *_handler;
    int _status = 0;
    std::string _body;
    /// Why the request could not be built; reported in place of how the connection then ended.
    std::string _failure;
    bool _reported = false;
};

} // namespace Norvander::WebPush

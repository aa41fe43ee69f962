#pragma once
#include "amqp/deferred.h"
#include "amqp/envelope.h"
#include "amqp/watchable.h"
#include <functional>
#include <memory>
#include <string_view>

namespace AMQP
{

class Channel;
class ChannelImpl;
class Frame;

/**
 * Puts a channel in confirm mode and numbers the messages published through it 1, 2, 3, ...; the broker's
 * basic.ack and basic.nack reach the virtual handlers. Takes over the channel's error callback; must be
 * destroyed before the channel's implementation is used for anything else.
 */
class Tagger : public Watchable
{
protected:
    std::shared_ptr<ChannelImpl> _implementation;
    uint64_t _current = 1;
    std::shared_ptr<Deferred> _close;
    std::function<void(const char *)> _errorCallback;

    void closeChannel();

public:
    /// Throws std::runtime_error "could not enable publisher confirms" when the channel is not usable.
    explicit Tagger(Channel &channel);
    ~Tagger() override;

    virtual bool send(uint64_t tag, const Frame &frame);
    virtual void reportError(const char *message);
    virtual void onAck(uint64_t tag, bool multiple);
    virtual void onNack(uint64_t tag, bool multiple);
    virtual uint64_t unacknowledged() const { return 0; }

    /// The delivery tag of the message, 0 when it could not be sent or a close was requested.
    uint64_t publish(std::string_view exchange, std::string_view routingkey, const Envelope &envelope, int flags = 0);
    uint64_t publish(std::string_view exchange, std::string_view routingkey, std::string_view message, int flags = 0)
    {
        return publish(exchange, routingkey, Envelope(message), flags);
    }
    /// Runs at once when the channel is no longer usable or a close was requested.
    void onError(std::function<void(const char *)> callback);
    /// Closes the channel once every message was answered.
    Deferred &close();
};

} // namespace AMQP

#pragma once
#include "amqp/channelimpl.h"
#include "amqp/envelope.h"
#include "amqp/table.h"
#include <memory>

namespace AMQP
{

class Connection;

/**
 * The application's handle of one channel. Destroying it closes the channel; the implementation lives on
 * in the connection until the close is answered. Every operation returns at once: its result arrives
 * through the returned object's callbacks.
 */
class Channel
{
protected:
    std::shared_ptr<ChannelImpl> _implementation;

public:
    /// Throws std::runtime_error when the connection is not usable or has no free channel number.
    explicit Channel(Connection *connection);
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;
    virtual ~Channel();

    void onReady(std::function<void()> callback) { _implementation->onReady(std::move(callback)); }
    void onError(std::function<void(const char *)> callback) { _implementation->onError(std::move(callback)); }

    Deferred &declareExchange(std::string_view name, ExchangeType type = fanout, int flags = 0,
                              const Table &arguments = Table())
    {
        return _implementation->declareExchange(name, type, flags, arguments);
    }
    Deferred &bindExchange(std::string_view source, std::string_view target, std::string_view routingkey,
                           const Table &arguments = Table())
    {
        return _implementation->bindExchange(source, target, routingkey, arguments);
    }
    Deferred &unbindExchange(std::string_view source, std::string_view target, std::string_view routingkey,
                             const Table &arguments = Table())
    {
        return _implementation->unbindExchange(source, target, routingkey, arguments);
    }
    Deferred &removeExchange(std::string_view name, int flags = 0)
    {
        return _implementation->removeExchange(name, flags);
    }
    DeferredQueue &declareQueue(std::string_view name, int flags = 0, const Table &arguments = Table())
    {
        return _implementation->declareQueue(name, flags, arguments);
    }
    Deferred &bindQueue(std::string_view exchange, std::string_view queue, std::string_view routingkey,
                        const Table &arguments = Table())
    {
        return _implementation->bindQueue(exchange, queue, routingkey, arguments);
    }
    Deferred &unbindQueue(std::string_view exchange, std::string_view queue, std::string_view routingkey,
                          const Table &arguments = Table())
    {
        return _implementation->unbindQueue(exchange, queue, routingkey, arguments);
    }
    DeferredDelete &purgeQueue(std::string_view name) { return _implementation->purgeQueue(name); }
    DeferredDelete &removeQueue(std::string_view name, int flags = 0)
    {
        return _implementation->removeQueue(name, flags);
    }
    Deferred &setQos(uint16_t prefetchCount, bool global = false)
    {
        return _implementation->setQos(prefetchCount, global);
    }
    DeferredConsumer &consume(std::string_view queue, std::string_view tag = "", int flags = 0,
                              const Table &arguments = Table())
    {
        return _implementation->consume(queue, tag, flags, arguments);
    }
    DeferredCancel &cancel(std::string_view tag) { return _implementation->cancel(tag); }
    DeferredGet &get(std::string_view queue, int flags = 0) { return _implementation->get(queue, flags); }
    Deferred &recover(int flags = 0) { return _implementation->recover(flags); }
    DeferredConfirm &confirmSelect() { return _implementation->confirmSelect(); }
    Deferred &startTransaction() { return _implementation->startTransaction(); }
    Deferred &commitTransaction() { return _implementation->commitTransaction(); }
    Deferred &rollbackTransaction() { return _implementation->rollbackTransaction(); }
    Deferred &pause() { return _implementation->pause(); }
    Deferred &resume() { return _implementation->resume(); }
    Deferred &close() { return _implementation->close(); }
    DeferredRecall &recall() { return _implementation->recall(); }

    /// The body must stay valid until the call returns; false when the frames could not be sent or queued.
    bool publish(std::string_view exchange, std::string_view routingkey, const Envelope &envelope, int flags = 0)
    {
        return _implementation->publish(exchange, routingkey, envelope, flags);
    }
    bool publish(std::string_view exchange, std::string_view routingkey, const char *message, size_t size,
                 int flags = 0)
    {
        return _implementation->publish(exchange, routingkey, Envelope(message, size), flags);
    }
    bool ack(uint64_t deliveryTag, int flags = 0) { return _implementation->ack(deliveryTag, flags); }
    /// With AMQP::multiple a basic.nack, otherwise a basic.reject.
    bool reject(uint64_t deliveryTag, int flags = 0) { return _implementation->reject(deliveryTag, flags); }

    uint16_t id() const { return _implementation->id(); }
    bool usable() const { return _implementation->usable(); }
    bool waiting() const { return _implementation->waiting(); }
    const std::shared_ptr<ChannelImpl> &implementation() const { return _implementation; }
};

} // namespace AMQP

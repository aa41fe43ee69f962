#pragma once
#include "amqp/channelimpl.h"
#include "amqp/deferredpublish.h"
#include "amqp/deferredrecall.h"
#include "amqp/flags.h"
#include "amqp/message.h"
#include "amqp/throttle.h"
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace AMQP
{

/**
 * One DeferredPublish per published message over a Tagger or Throttle. The reference that `publish`
 * returns stays valid until the message is answered; for a message that could not be sent, until the next
 * `publish`. Every callback may destroy the wrapper.
 *
 * It takes over the messages that the broker returns on the channel. The return of a mandatory message
 * carries no delivery tag, but comes before the confirm of that message: it is tied to the oldest
 * unconfirmed mandatory publication with the same exchange, routing key and body, whose confirm then ends
 * in its returned callback. A return that no such publication takes goes to `onBounced`.
 */
template <typename Base = Tagger> class Reliable : public Base
{
    /// What identifies a mandatory publication in a return.
    struct Routed
    {
        std::string exchange;
        std::string routingkey;
        uint64_t size;
        size_t hash;
    };
    struct Outstanding
    {
        std::shared_ptr<DeferredPublish> handler;
        /// Only for a mandatory publication: the others are never returned.
        std::unique_ptr<Routed> routed;
    };
    std::map<uint64_t, Outstanding> _handlers;
    // a failed publish is not outstanding, but its result must outlive the call that returns it
    std::shared_ptr<DeferredPublish> _rejected;
    std::function<void(const Message &, int16_t, const std::string &)> _bouncedCallback;

    static size_t hash(const char *body, uint64_t size)
    {
        return std::hash<std::string_view>{}(std::string_view(body, static_cast<size_t>(size)));
    }

    void bounced(const Message &message, int16_t code, const std::string &text)
    {
        const size_t digest = hash(message.body(), message.bodySize());
        for (auto &[tag, entry] : _handlers)
        {
            const Routed *routed = entry.routed.get();
            if (routed == nullptr || entry.handler->returned() || routed->size != message.bodySize() ||
                routed->hash != digest || routed->exchange != message.exchange() ||
                routed->routingkey != message.routingkey())
                continue;
            entry.handler->reportReturned(code, text);
            if (entry.handler->returnable()) return;
            break;
        }
        if (_bouncedCallback) _bouncedCallback(message, code, text);
    }

    template <typename Report> void take(uint64_t tag, bool multiple, Report &&report)
    {
        Monitor monitor(this);
        auto alive = [&monitor]() { return monitor.valid(); };
        if (multiple)
        {
            while (!_handlers.empty() && _handlers.begin()->first <= tag)
            {
                auto handler = std::move(_handlers.begin()->second.handler);
                _handlers.erase(_handlers.begin());
                report(*handler, alive);
                if (!monitor.valid()) return;
            }
        }
        else
        {
            auto iter = _handlers.find(tag);
            if (iter != _handlers.end())
            {
                auto handler = std::move(iter->second.handler);
                _handlers.erase(iter);
                report(*handler, alive);
                if (!monitor.valid()) return;
            }
        }
    }

public:
    template <typename... Args> explicit Reliable(Args &&...args) : Base(std::forward<Args>(args)...)
    {
        this->_implementation->recall().onBounced([this](const Message &message, int16_t code, const std::string &text)
                                                  { bounced(message, code, text); });
    }
    ~Reliable() override
    {
        if (const auto &recall = this->_implementation->recalls()) recall->onBounced(nullptr);
    }

    /// Returned messages that no publication of this wrapper takes; the message is valid only during the call.
    void onBounced(std::function<void(const Message &, int16_t, const std::string &)> callback)
    {
        _bouncedCallback = std::move(callback);
    }

    DeferredPublish &publish(std::string_view exchange, std::string_view routingkey, const Envelope &envelope,
                             int flags = 0)
    {
        uint64_t tag = Base::publish(exchange, routingkey, envelope, flags);
        auto handler = std::make_shared<DeferredPublish>(tag == 0);
        if (tag == 0)
        {
            _rejected = handler;
            return *handler;
        }
        Outstanding &entry = _handlers[tag];
        entry.handler = handler;
        if (flags & mandatory)
            entry.routed.reset(new Routed{std::string(exchange), std::string(routingkey), envelope.bodySize(),
                                          hash(envelope.body(), envelope.bodySize())});
        return *handler;
    }
    DeferredPublish &publish(std::string_view exchange, std::string_view routingkey, std::string_view message,
                             int flags = 0)
    {
        return publish(exchange, routingkey, Envelope(message), flags);
    }

    void onAck(uint64_t tag, bool multiple) override
    {
        Monitor monitor(this);
        take(tag, multiple, [](DeferredPublish &handler, auto &) { handler.reportAck(); });
        if (monitor.valid()) Base::onAck(tag, multiple);
    }
    void onNack(uint64_t tag, bool multiple) override
    {
        Monitor monitor(this);
        take(tag, multiple, [](DeferredPublish &handler, auto &alive) { handler.reportNack(alive); });
        if (monitor.valid()) Base::onNack(tag, multiple);
    }
    void reportError(const char *message) override
    {
        Monitor monitor(this);
        auto handlers = std::move(_handlers);
        _handlers.clear();
        auto alive = [&monitor]() { return monitor.valid(); };
        for (auto &entry : handlers)
        {
            entry.second.handler->reportFailed(message, alive);
            if (!monitor.valid()) return;
        }
        Base::reportError(message);
    }
    uint64_t unacknowledged() const override { return _handlers.size(); }
};

} // namespace AMQP

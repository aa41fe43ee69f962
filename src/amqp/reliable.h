#pragma once
#include "amqp/deferredpublish.h"
#include "amqp/throttle.h"
#include <map>
#include <memory>

namespace AMQP
{

/**
 * One DeferredPublish per published message over a Tagger or Throttle. The reference that `publish`
 * returns stays valid until the message is answered; for a message that could not be sent, until the next
 * `publish`. Every callback may destroy the wrapper.
 */
template <typename Base = Tagger> class Reliable : public Base
{
    std::map<uint64_t, std::shared_ptr<DeferredPublish>> _handlers;
    // a failed publish is not outstanding, but its result must outlive the call that returns it
    std::shared_ptr<DeferredPublish> _rejected;

    template <typename Report> void take(uint64_t tag, bool multiple, Report &&report)
    {
        Monitor monitor(this);
        auto alive = [&monitor]() { return monitor.valid(); };
        if (multiple)
        {
            while (!_handlers.empty() && _handlers.begin()->first <= tag)
            {
                auto handler = std::move(_handlers.begin()->second);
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
                auto handler = std::move(iter->second);
                _handlers.erase(iter);
                report(*handler, alive);
                if (!monitor.valid()) return;
            }
        }
    }

public:
    template <typename... Args> explicit Reliable(Args &&...args) : Base(std::forward<Args>(args)...) {}

    DeferredPublish &publish(std::string_view exchange, std::string_view routingkey, const Envelope &envelope,
                             int flags = 0)
    {
        uint64_t tag = Base::publish(exchange, routingkey, envelope, flags);
        auto handler = std::make_shared<DeferredPublish>(tag == 0);
        if (tag == 0)
            _rejected = handler;
        else
            _handlers[tag] = handler;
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
            entry.second->reportFailed(message, alive);
            if (!monitor.valid()) return;
        }
        Base::reportError(message);
    }
    uint64_t unacknowledged() const override { return _handlers.size(); }
};

} // namespace AMQP

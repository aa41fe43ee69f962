#include "application/notifications.h"

#include "browse/context.h"
#include "browse/handler.h"
#include "dns/resolver/context.h"
#include "dns/resolver/ip.h"
#include "dns/resolver/libev.h"
#include "foundation/event/loop.h"
#include "foundation/logging/log.h"
#include "global/log.h"
#include "local/notifications.h"
#include "webpush/context.h"
#include "webpush/subscription.h"

#include <algorithm>

namespace Notifications
{

/**
 * One push on its way. The sender reports without saying which push ended,
 * and a push that outlives the context must be aborted, so each gets a handle
 * of its own that passes the outcome on and then leaves the running list.
 */
class Context::Push : public Norvander::WebPush::Handler
{
public:
    explicit Push(Context *context) : _context(context) {}

    void start(Norvander::Browse::Operation *operation, std::list<std::unique_ptr<Push>>::iterator self)
    {
        _operation = operation;
        _self = self;
    }

    /// The sender then reports nothing.
    void abort() const
    {
        if (_operation != nullptr) _operation->abort();
    }

private:
    void onSuccess() override
    {
        Context *context = _context;
        auto self = _self;
        context->onSuccess();
        context->_running.erase(self);
    }

    void onFailure(const char *message) override
    {
        Context *context = _context;
        auto self = _self;
        context->onFailure(message);
        context->_running.erase(self);
    }

    Context *_context;
    Norvander::Browse::Operation *_operation = nullptr;
    std::list<std::unique_ptr<Push>>::iterator _self;
};

Context::Context(Norvander::Event::Loop *loop, std::shared_ptr<const Settings> settings)
    : _settings(std::move(settings)), _binding(std::make_unique<DNS::LibEv>(loop->loop(), true)),
      _resolver(std::make_unique<DNS::Context>(_binding.get(), true)),
      _client(std::make_unique<Norvander::Browse::Context>(loop, DNS::Ip("0.0.0.0"), *_resolver))
{
    sign();
}

Context::~Context()
{
    // reports only come from the loop, so none arrives while this runs
    for (const auto &push : _running)
        push->abort();
    _running.clear();
    _pending.clear();
}

void Context::sign()
{
    // the sender only reads the key while it starts a push, so a new one can take over at any time
    _sender = std::make_unique<Norvander::WebPush::Context>(_client.get(), &*_settings->key().vapid());
}

void Context::push(const std::shared_ptr<Norvander::WebPush::Subscription> &subscription, const std::string &text)
{
    _running.push_back(std::make_unique<Push>(this));
    auto self = std::prev(_running.end());
    (*self)->start(_sender->push(subscription, text, self->get()), self);
}

std::shared_ptr<Notification> Context::send(const std::string &text)
{
    // Dead entries are otherwise only dropped when the settings change, which
    // may be never; sends without end must not grow the list without end.
    std::erase_if(_pending, [](const auto &entry) { return entry.expired(); });
    auto notification = std::make_shared<Notification>(text);
    _pending.push_back(notification);
    for (const auto &subscription : _settings->subscriptions().subscriptions())
        push(subscription, text);
    return notification;
}

void Context::assign(const std::shared_ptr<const Settings> &settings)
{
    if (settings == _settings) return;
    std::erase_if(_pending, [](const auto &entry) { return entry.expired(); });
    std::vector<std::shared_ptr<Norvander::WebPush::Subscription>> added;
    const auto &old = _settings->subscriptions().subscriptions();
    for (const auto &subscription : settings->subscriptions().subscriptions())
    {
        bool known =
            std::any_of(old.begin(), old.end(),
                        [&](const auto &existing) { return existing->endpoint() == subscription->endpoint(); });
        if (!known) added.push_back(subscription);
    }
    // A browser subscribes with the key the console shows, which is the new
    // settings' key: a push signed with the old one would be refused.
    _settings = settings;
    sign();
    for (const auto &subscription : added)
        for (const auto &entry : _pending)
            if (auto notification = entry.lock()) push(subscription, notification->text());
}

size_t Context::connections() const
{
    return _client->connections();
}

void Context::onSuccess() {}

void Context::onFailure(const char *message)
{
    Norvander::Logging::Proxy(Global::log, Norvander::Logging::info)
        << "failure during webpush notification: " << message;
}

} // namespace Notifications

#pragma once
/*
 * Browser push notifications of the console's users (namespace
 * `Notifications`). The application owns one `Context`: it holds the
 * notification settings of the installed snapshot (the VAPID key pair and the
 * browsers' subscriptions), its own resolver and HTTP client, and sends a text
 * to every subscribed browser. A notification stays pending while its sender
 * holds the returned pointer; browsers that subscribe meanwhile get it too,
 * when the settings that bring their subscription are assigned.
 *
 * Everything runs on the loop given to the constructor (the main loop):
 * construction, send(), assign(), the push results and destruction. Failed
 * pushes are logged and never retried. Pushes still running when the context
 * goes are aborted and report nothing.
 *
 * `Notifications::Context` (a library of its own, which the console's push routes call), the console users' browser
 * push notifications on the main loop: the installed snapshot's `Notifications::Settings`, its own `DNS::Context`
 * (the system's resolv.conf and hosts) and `Browse::Context`, a `WebPush::Context` signing with the settings' key
 * pair; `send` pushes a text to every subscription and returns the `Notification`, pending while its holder keeps
 * it; `assign` of new settings pushes every pending text to each subscription whose endpoint is new, signed with
 * the new key pair, and drops dead entries (so does `send`); each push has its own handle that passes the outcome
 * on (a failure is logged at info) and is aborted when the context goes. `server`: the lock file, the `Application`
 * built with the start rights, the user switch, the report 0 to a waiting `Daemon::Parent`, `run(true)`; a start-up
 * error leaves no lock file and reaches a parent as three critical lines and -1, else the caller.
 *
 * It links: local, webpush, browse, dns_resolver.
 */
#include "webpush/handler.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace DNS
{
class Context;
class LibEv;
} // namespace DNS
namespace Norvander::Browse
{
class Context;
class Operation;
} // namespace Norvander::Browse
namespace Norvander::Event
{
class Loop;
}
namespace Norvander::WebPush
{
class Context;
class Subscription;
} // namespace Norvander::WebPush

namespace Notifications
{

class Settings;

/// One sent notification; pending for as long as someone holds it.
class Notification
{
public:
    explicit Notification(std::string text) : _text(std::move(text)) {}
    Notification(const Notification &) = delete;
    Notification &operator=(const Notification &) = delete;
    virtual ~Notification() = default;

    const std::string &text() const { return _text; }

private:
    std::string _text;
};

class Context : public Norvander::WebPush::Handler
{
public:
    /**
     * The resolver reads the system's resolv.conf and hosts file (their errors
     * are thrown); `settings` must not be null and always holds a key pair.
     */
    Context(Norvander::Event::Loop *loop, std::shared_ptr<const Settings> settings);
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    ~Context() override;

    /**
     * Pushes `text` to every current subscription. The notification stays
     * pending, for browsers that subscribe later, while the caller holds the
     * result; dropping it at once reaches only today's browsers.
     */
    std::shared_ptr<Notification> send(const std::string &text);

    /**
     * Takes the settings of a newly installed snapshot: each subscription whose
     * endpoint the old settings lack gets every pending notification, in the
     * order they were sent. The same settings object changes nothing.
     */
    void assign(const std::shared_ptr<const Settings> &settings);

    const std::shared_ptr<const Settings> &settings() const { return _settings; }
    /// Entries of the pending list, including those whose holder let go since the last assign().
    size_t pending() const { return _pending.size(); }
    /// Pushes started and not yet answered.
    size_t running() const { return _running.size(); }
    /// Connections of the HTTP client still in use, also after their push was answered.
    size_t connections() const;

    /// A push was accepted.
    void onSuccess() override;
    /// A push failed: logged at priority info.
    void onFailure(const char *message) override;

private:
    class Push;

    void push(const std::shared_ptr<Norvander::WebPush::Subscription> &subscription, const std::string &text);
    /// The sender signs with the key pair of the settings held now.
    void sign();

    std::shared_ptr<const Settings> _settings;
    std::unique_ptr<DNS::LibEv> _binding;
    std::unique_ptr<DNS::Context> _resolver;
    std::unique_ptr<Norvander::Browse::Context> _client;
    std::unique_ptr<Norvander::WebPush::Context> _sender;
    std::vector<std::weak_ptr<const Notification>> _pending;
    /// The pushes still running, so that none reports to a context that is gone.
    std::list<std::unique_ptr<Push>> _running;
};

} // namespace Notifications

#pragma once
/*
 * The web-push settings of the console's notifications (namespace
 * `Notifications`): the sender's VAPID key and the browsers' subscriptions.
 * Built on the loader thread, read on the main loop, never changed.
 */
#include "webpush/subscription.h"
#include "webpush/vapid.h"

#include <memory>
#include <optional>
#include <vector>

namespace Norvander::Sql
{
class Connection;
}

namespace Notifications
{

/**
 * The sender's key: the first stored pair that is a valid P-256 pair, else a
 * fresh pair that lives in memory only. A stored subject that is a valid
 * subject goes with its pair; any other subject is left empty.
 */
class Key
{
public:
    /// Logs each stored pair that fails by its public text only; throws OpenSSL::Exception when no key can be made.
    explicit Key(Norvander::Sql::Connection *connection);
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    virtual ~Key() = default;

    /// Always filled once constructed.
    const std::optional<Norvander::WebPush::Vapid> &vapid() const { return _vapid; }

private:
    std::optional<Norvander::WebPush::Vapid> _vapid;
};

/// The browsers' push subscriptions in row order.
class Subscriptions
{
public:
    /// Any row that is no valid subscription throws, failing the group.
    explicit Subscriptions(Norvander::Sql::Connection *connection);
    Subscriptions(const Subscriptions &) = delete;
    Subscriptions &operator=(const Subscriptions &) = delete;
    virtual ~Subscriptions() = default;

    const std::vector<std::shared_ptr<Norvander::WebPush::Subscription>> &subscriptions() const
    {
        return _subscriptions;
    }

private:
    std::vector<std::shared_ptr<Norvander::WebPush::Subscription>> _subscriptions;
};

class Settings
{
public:
    /// The key, then the subscriptions, from the same connection.
    explicit Settings(Norvander::Sql::Connection *connection) : _key(connection), _subscriptions(connection) {}
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;
    virtual ~Settings() = default;

    const Key &key() const { return _key; }
    const Subscriptions &subscriptions() const { return _subscriptions; }

private:
    Key _key;
    Subscriptions _subscriptions;
};

} // namespace Notifications

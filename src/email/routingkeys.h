#pragma once
#include "foundation/json/value.h"

namespace Config
{
class Rabbit;
}

namespace Email
{

/**
 * The routing keys of a message's outcome: members of its "queues" object,
 * else the configured keys. Texts point into the kept JSON or into the
 * configuration, so they live as long as this object; null means no key.
 */
class RoutingKeys final
{
public:
    RoutingKeys(const Norvander::JSON::Value &queues, const Config::Rabbit &rabbit);

    /// The member as text (a string as it is, null as null, anything else as its JSON text), else the fallback.
    const char *get(const char *name, const char *fallback) const;

    const char *success() const;
    const char *failure() const;
    /// "retries", else the older spelling "retry", else the configured key when an exchange is configured.
    const char *retries() const;
    /// Also whether notifications are asked for at all.
    const char *dsn() const;
    /// The record's "queues" as read.
    const Norvander::JSON::Value &value() const { return _queues; }
    const Config::Rabbit &rabbit() const { return _rabbit; }

private:
    Norvander::JSON::Value _queues;
    const Config::Rabbit &_rabbit;
};

} // namespace Email

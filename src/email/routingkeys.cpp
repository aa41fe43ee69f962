#include "email/routingkeys.h"

#include "config/rabbit.h"

namespace Email
{

namespace
{
const char *configured(const std::string &text)
{
    return text.empty() ? nullptr : text.c_str();
}
} // namespace

RoutingKeys::RoutingKeys(const Norvander::JSON::Value &queues, const Config::Rabbit &rabbit)
    : _queues(queues), _rabbit(rabbit)
{
}

const char *RoutingKeys::get(const char *name, const char *fallback) const
{
    if (_queues.type() != fjson_type_object || !_queues.contains(name)) return fallback;
    // The member shares the kept object, so its text lives as long as this object does.
    return _queues.get(name).c_str();
}

const char *RoutingKeys::success() const
{
    return get("success", configured(_rabbit.success()));
}

const char *RoutingKeys::failure() const
{
    return get("failure", configured(_rabbit.failure()));
}

const char *RoutingKeys::retries() const
{
    // The configured key reaches the outbox queue only through a configured exchange, where the start-up binds it;
    // on the default exchange it would name a queue nobody declared, and the broker would drop the message.
    return get("retries", get("retry", _rabbit.exchange().empty() ? nullptr : configured(_rabbit.retries())));
}

const char *RoutingKeys::dsn() const
{
    return get("dsn", configured(_rabbit.dsn()));
}

} // namespace Email

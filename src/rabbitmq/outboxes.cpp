#include "rabbitmq/outboxes.h"
#include "config/rabbit.h"

#include <cstdio>

namespace RabbitMQ
{

Outboxes::Outboxes(const Config::Rabbit &rabbit, const Config::Delayed &delayed)
    : _exchange(rabbit.exchange()), _delayedExchange(delayed.exchange()), _replyTo(delayed.replyTo())
{
    _routingKeys.push_back(rabbit.outbox());
    _delays.push_back(0);
    if (!delayed.routingKey().empty())
    {
        _routingKeys.push_back(delayed.routingKey());
        _delays.push_back(1);
        return;
    }
    for (long i = 0; i < delayed.queues(); ++i)
    {
        _routingKeys.push_back(name(rabbit.queue(), seconds(i)));
        _delays.push_back(static_cast<int64_t>(seconds(i)));
    }
}

uint64_t Outboxes::seconds(long position)
{
    // beyond this the delay would not fit the signed second counts; no broker keeps a message that long
    // anyway, so such queues are refused when they are declared
    if (position >= 63) return (uint64_t(1) << 63) - 1;
    return uint64_t(1) << position;
}

std::string Outboxes::name(const std::string &stem, uint64_t seconds)
{
    char digits[24];
    snprintf(digits, sizeof digits, "%04llu", static_cast<unsigned long long>(seconds));
    return stem + "+" + digits;
}

size_t Outboxes::target(long seconds) const
{
    if (seconds == 0) return 0;
    // seconds / 2 < delay is seconds < 2 * delay without the overflow of the doubling
    for (size_t i = 1; i < _delays.size(); ++i)
        if (seconds / 2 < _delays[i]) return i;
    return _delays.size() - 1;
}

long Outboxes::delay(long seconds) const
{
    return static_cast<long>(_delays[target(seconds)]);
}

const std::string &Outboxes::routingkey(long seconds) const
{
    return _routingKeys[target(seconds)];
}

const std::string &Outboxes::replyto(long seconds) const
{
    static const std::string none;
    return seconds > 0 ? _replyTo : none;
}

const std::string &Outboxes::exchange(long seconds) const
{
    return seconds != 0 && _delays.size() >= 2 ? _delayedExchange : _exchange;
}

} // namespace RabbitMQ

/*
 * Turns the configured expiry into the two queue lifetimes and adds the dead-letter and priority
 * arguments.
 */
#include "rabbitmq/tempqueueproperties.h"

#include "amqp/numericfield.h"
#include "config/rabbit.h"
#include "rabbitmq/deadletters.h"

#include <algorithm>

namespace RabbitMQ
{

int64_t TempQueueProperties::lifetime(int64_t seconds)
{
    return std::clamp<int64_t>(seconds, 0, longest);
}

TempQueueProperties::TempQueueProperties(const Config::Rabbit &rabbit, const Config::Temporary &temporary)
    : _quorum(RabbitMQ::quorum(temporary.type()))
{
    // At the cap of 4294367 seconds this gives 4294367000, and with the 600000 below 4294967000,
    // just under the 32-bit limit of 4294967295.
    int64_t milliseconds = lifetime(temporary.expires()) * 1000;
    set("x-message-ttl", AMQP::ULong(static_cast<uint32_t>(milliseconds)));
    deadLetters(*this, temporary.type(), rabbit, rabbit.lazy());
    if (rabbit.maxPriority() != 0) set("x-max-priority", AMQP::UOctet(rabbit.maxPriority()));
    set("x-expires", AMQP::ULong(static_cast<uint32_t>(milliseconds + 600000)));
}

} // namespace RabbitMQ

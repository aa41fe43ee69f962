#include "rabbitmq/republisher.h"

#include "amqp/array.h"
#include "amqp/envelope.h"
#include "config/rabbit.h"
#include "dns/hostname.h"
#include "rabbitmq/outboxes.h"
#include "rabbitmq/statistics.h"
#include "status/base/tags.h"

#include <exception>

namespace RabbitMQ
{

void Republisher::reset()
{
    _timestamp = 0;
    _delay = 0;
    _headers = AMQP::Table();
    _body.clear();
}

void Republisher::early(long timestamp, long delay, const AMQP::Table *headers)
{
    _timestamp = timestamp;
    _delay = delay;
    if (headers != nullptr) _headers = *headers;
}

AMQP::DeferredPublish &Republisher::publish(AMQP::Reliable<AMQP::Throttle> &reliable, const Config::Rabbit &rabbit,
                                            bool gzip, unsigned char priority)
{
    AMQP::Envelope envelope(_body);
    envelope.setContentType("application/json");
    envelope.setContentEncoding(gzip ? "gzip" : "identity");
    envelope.setTimestamp(static_cast<uint64_t>(_timestamp));
    envelope.setPriority(priority);
    if (rabbit.persistent()) envelope.setDeliveryMode(2);
    if (!_headers.keys().empty()) envelope.setHeaders(_headers);
    const std::string &replyto = _targets->replyto(_delay);
    if (!replyto.empty()) envelope.setReplyTo(replyto);

    // the envelope points into the body: the reliable channel copies what it must keep before this returns
    auto &deferred = reliable.publish(_targets->exchange(_delay), _targets->routingkey(_delay), envelope, 0);
    _body.clear();
    count();
    return deferred;
}

void Republisher::count()
{
    if (_statistics == nullptr) return;
    try
    {
        const AMQP::Field &domain = _headers.get("domain");
        const AMQP::Field &tags = _headers.get("tags");
        // due when the delivery itself wants to be sent: the queue may hold it for less than the wait
        long due = _timestamp + _targets->delay(_delay) - _delay;
        _statistics->add(
            Norvander::Dns::Hostname(domain.isString() ? static_cast<const std::string &>(domain).c_str() : "", false),
            tags.isArray() ? Status::Tags(static_cast<const AMQP::Array &>(tags)) : Status::Tags(), due);
    }
    catch (const std::exception &)
    {
        // a domain that the name conversion refuses: the publication stands, uncounted
    }
}

} // namespace RabbitMQ

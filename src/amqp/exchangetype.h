#pragma once

namespace AMQP
{

/// The exchange kinds of declareExchange.
enum ExchangeType
{
    fanout,
    direct,
    topic,
    headers,
    consistent_hash,
    message_deduplication,
};

} // namespace AMQP

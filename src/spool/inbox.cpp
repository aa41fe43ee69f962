/*
 * Hands each record to one publisher; a false result is returned, not retried on another.
 */
#include "spool/inbox.h"

#include "rabbitmq/publishers.h"

namespace Spool
{

bool Publishers::toInbox(const Norvander::JSON::Value &record, RabbitMQ::Caller *caller)
{
    return _publishers->next().toInbox(record, caller);
}

} // namespace Spool

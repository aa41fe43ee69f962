#include "rabbitmq/queuename.h"

#include "foundation/toolbox/uniquekey.h"
#include "rabbitmq/locks.h"

namespace RabbitMQ
{

namespace
{

/// The first eight characters of a new unique key: hexadecimal digits in both of its forms.
std::string key()
{
    Norvander::Toolbox::UniqueKey unique;
    return unique.value().substr(0, 8);
}

} // namespace

QueueName::QueueName(const std::string &base) : QueueName(base, key()) {}

QueueName::QueueName(const std::string &base, const std::string &key)
{
    if (base.size() + key.size() + 3 > limit)
        _value = base.substr(0, limit - 6 - key.size()) + "...";
    else
        _value = base;
    _value += " (" + key + ")";
}

std::string QueueName::reserve(const std::string &base)
{
    while (true)
    {
        QueueName name(base);
        if (Locks::instance().enter(name)) return name;
    }
}

} // namespace RabbitMQ

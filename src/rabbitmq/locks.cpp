/*
 * One mutex-guarded set of names serves the whole process.
 */
#include "rabbitmq/locks.h"

namespace RabbitMQ
{

Locks &Locks::instance()
{
    static Locks locks;
    return locks;
}

bool Locks::enter(const std::string &name)
{
    std::lock_guard lock(_mutex);
    // Test and claim are one step under the lock: of two simultaneous callers, one gets true.
    return _names.insert(name).second;
}

void Locks::leave(const std::string &name)
{
    std::lock_guard lock(_mutex);
    _names.erase(name);
}

bool Locks::contains(const std::string &name) const
{
    std::lock_guard lock(_mutex);
    return _names.count(name) != 0;
}

} // namespace RabbitMQ

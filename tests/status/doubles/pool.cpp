#include "status/doubles/pool.h"

namespace Doubles
{

Threads::Context *Pool::get()
{
    std::lock_guard lock(_mutex);
    auto *context = _contexts[_counter++ % _contexts.size()];
    _handed.push_back(context);
    return context;
}

std::vector<Threads::Context *> Pool::handed() const
{
    std::lock_guard lock(_mutex);
    return _handed;
}

} // namespace Doubles

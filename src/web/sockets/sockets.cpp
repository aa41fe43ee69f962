#include "web/sockets/sockets.h"

#include "web/sockets/spy.h"

#include <algorithm>

namespace Web
{

Sockets::~Sockets()
{
    // The streams that end now leave the registry as usual.
    _thread.reset();
    std::vector<Spy *> left;
    {
        std::lock_guard lock(_lock);
        left.swap(_spies);
        _count = 0;
        // A spy that waits for its domain is deleted by the domain's answer, which may come after us.
        for (Spy *spy : _waiting)
            spy->_sockets = nullptr;
        _waiting.clear();
    }
    // Streams that did not answer the close in time: no thread runs them any more.
    for (Spy *spy : left)
        delete spy;
}

void Sockets::enter(Spy *spy)
{
    _spies.push_back(spy);
    _count.fetch_add(1, std::memory_order_relaxed);
}

bool Sockets::leave(Spy *spy)
{
    auto it = std::find(_spies.begin(), _spies.end(), spy);
    if (it == _spies.end()) return false;
    _spies.erase(it);
    _count.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

} // namespace Web

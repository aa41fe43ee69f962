/*
 * Tells the registered monitors that their object is gone, so their own destructors no longer call
 * removeMonitor() on it.
 */
#include "foundation/event/watchable.h"

#include <algorithm>

namespace Norvander::Event
{

Watchable::~Watchable()
{
    for (Parent *monitor : _monitors)
        monitor->invalidate();
}

void Watchable::removeMonitor(Parent *monitor)
{
    _monitors.erase(std::remove(_monitors.begin(), _monitors.end(), monitor), _monitors.end());
}

} // namespace Norvander::Event

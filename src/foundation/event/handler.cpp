/*
 * Splits a libev readiness mask into writable and readable callbacks.
 */
#include "foundation/event/handler.h"

#include "foundation/event/monitor.h"

#include <ev.h>

namespace Norvander::Event
{

void IoHandler::onActive(int fd, int events)
{
    // One bit alone needs no monitor, as nothing follows the callback.
    if (events == EV_READ) return onReadable(fd);
    if (events == EV_WRITE) return onWritable(fd);
    if (events == 0) return;
    Monitor monitor(this);
    if (events & EV_WRITE) onWritable(fd);
    if (monitor.valid() && (events & EV_READ)) onReadable(fd);
}

} // namespace Norvander::Event

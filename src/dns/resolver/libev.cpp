/*
 * Connects monitors and timers to a libev loop through heap-allocated watchers, handed out as
 * opaque pointers that remove and cancel free. libev counts a watcher up on start and down on
 * stop; with _keepalive off, ev_unref after a start and ev_ref before a stop cancel that out, so
 * these watchers do not keep the loop running. A fired timer is stopped by libev itself, so its
 * ev_ref happens in onTimer and cancel adds none for an inactive timer.
 */
#include "dns/resolver/libev.h"

#include <ev.h>

namespace DNS
{

namespace
{

struct Io
{
    ev_io watcher;
};

struct OneShot
{
    // Must stay the first member: onTimer casts the watcher's address back to the OneShot.
    ev_timer watcher;
    LibEv *owner;
    Timer *timer;
};

void onIo(struct ev_loop *, ev_io *watcher, int)
{
    static_cast<Monitor *>(watcher->data)->notify();
}

void onTimer(struct ev_loop *loop, ev_timer *watcher, int)
{
    auto *shot = reinterpret_cast<OneShot *>(watcher);
    // libev stopped the fired timer, which counted it out of the loop's
    // references once already; an unreferenced one is counted back in here.
    if (!shot->owner->keepalive()) ev_ref(loop);
    shot->timer->expire();
}

} // namespace

void *LibEv::add(int fd, int events, Monitor *monitor)
{
    auto *io = new Io;
    ev_io_init(&io->watcher, onIo, fd, events);
    io->watcher.data = monitor;
    ev_set_priority(&io->watcher, 0);
    ev_io_start(_loop, &io->watcher);
    if (!_keepalive) ev_unref(_loop);
    return io;
}

void *LibEv::update(void *watcher, int fd, int events, Monitor *monitor)
{
    auto *io = static_cast<Io *>(watcher);
    if (!_keepalive) ev_ref(_loop);
    // libev forbids ev_io_set on an active watcher.
    ev_io_stop(_loop, &io->watcher);
    ev_io_set(&io->watcher, fd, events);
    io->watcher.data = monitor;
    ev_io_start(_loop, &io->watcher);
    if (!_keepalive) ev_unref(_loop);
    return io;
}

void LibEv::remove(void *watcher, int, Monitor *)
{
    auto *io = static_cast<Io *>(watcher);
    if (!_keepalive) ev_ref(_loop);
    ev_io_stop(_loop, &io->watcher);
    delete io;
}

void *LibEv::timer(double seconds, Timer *timer)
{
    auto *shot = new OneShot;
    ev_timer_init(&shot->watcher, onTimer, seconds, 0.);
    shot->owner = this;
    shot->timer = timer;
    // The lowest priority lets socket events pending in the same loop pass run before the timeout.
    ev_set_priority(&shot->watcher, EV_MINPRI);
    ev_timer_start(_loop, &shot->watcher);
    if (!_keepalive) ev_unref(_loop);
    return shot;
}

void LibEv::cancel(void *watcher, Timer *)
{
    auto *shot = static_cast<OneShot *>(watcher);
    if (!_keepalive && ev_is_active(&shot->watcher)) ev_ref(_loop);
    ev_timer_stop(_loop, &shot->watcher);
    delete shot;
}

} // namespace DNS

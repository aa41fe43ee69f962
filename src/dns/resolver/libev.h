#pragma once
#include "dns/resolver/loop.h"

struct ev_loop;

namespace DNS
{

/**
 * The resolver's loop interface over one libev loop. Timers run at libev's lowest
 * priority, so answers that are already readable are read before an expiry.
 * With keepalive false the library's watchers do not keep ev_run going.
 */
class LibEv : public Loop
{
public:
    explicit LibEv(struct ev_loop *loop, bool keepalive = true) : _loop(loop), _keepalive(keepalive) {}

    void *add(int fd, int events, Monitor *monitor) override;
    void *update(void *watcher, int fd, int events, Monitor *monitor) override;
    void remove(void *watcher, int fd, Monitor *monitor) override;
    void *timer(double seconds, Timer *timer) override;
    void cancel(void *watcher, Timer *timer) override;

    struct ev_loop *loop() const { return _loop; }
    bool keepalive() const { return _keepalive; }

private:
    struct ev_loop *_loop;
    bool _keepalive;
};

} // namespace DNS

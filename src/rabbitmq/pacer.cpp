#include "rabbitmq/pacer.h"

#include "foundation/event/loop.h"

#include <ev.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace RabbitMQ
{

double Pacer::interval = 0.2;

namespace
{

std::mutex mutex;
/// When the next free turn of each schedule comes, on the steady clock, in seconds; guarded by the mutex.
double next[2] = {0, 0};

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

double Pacer::take(Schedule schedule)
{
    const double current = now();
    std::lock_guard lock(mutex);
    double &free = next[schedule == Schedule::declarations ? 0 : 1];
    const double turn = std::max(free, current);
    free = turn + interval;
    return turn - current;
}

void Pacer::schedule(Norvander::Event::Loop *loop)
{
    if (waiting()) return;
    const double wait = take(_schedule);
    if (wait <= 0) return _action();
    // the loop's time may be behind by the work of this turn of the loop, which would bring the timer forward
    ev_now_update(loop->loop());
    _timer.set(wait, 0);
    _timer.start(loop->loop());
}

void Pacer::onExpired()
{
    _action();
}

} // namespace RabbitMQ

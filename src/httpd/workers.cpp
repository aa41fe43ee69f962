/*
 * Runs posted jobs in queue order on threads started on demand, up to a limit. The queue, idle
 * count and stop flag are shared under one mutex, which is released while a job runs.
 */
#include "httpd/workers.h"

#include "foundation/toolbox/threadproperties.h"

namespace Norvander::Httpd
{

Workers::~Workers()
{
    _stopping = true;
    {
        // Set under the mutex, so a worker about to wait cannot miss the wake-up.
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _signal.notify_all();
    for (auto &thread : _threads)
        thread.join();
}

void Workers::post(std::function<void()> job)
{
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
    if (_idle == 0 && _threads.size() < _limit)
    {
        _threads.emplace_back([this] { run(); });
        Toolbox::ThreadProperties(_threads.back()).setName(_name);
    }
    else
    {
        _signal.notify_one();
    }
}

size_t Workers::threads() const
{
    std::lock_guard lock(_mutex);
    return _threads.size();
}

void Workers::run()
{
    std::unique_lock lock(_mutex);
    for (;;)
    {
        if (_jobs.empty())
        {
            // Checked only with the queue empty, so jobs already queued still run.
            if (_stop) return;
            ++_idle;
            _signal.wait(lock, [this] { return _stop || !_jobs.empty(); });
            --_idle;
            continue;
        }
        auto job = std::move(_jobs.front());
        _jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace Norvander::Httpd

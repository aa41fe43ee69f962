#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Norvander::Httpd
{

/**
 * A bounded pool of threads named "httpd" for blocking work: jobs wait in a
 * queue instead of each starting a thread of its own. Threads start on the
 * first job; the destructor runs what is queued and joins them.
 */
class Workers
{
public:
    /// `name` names the threads (at most 15 characters).
    explicit Workers(size_t threads, const char *name = "httpd") : _limit(threads ? threads : 1), _name(name) {}
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;
    virtual ~Workers();
    /// Any thread.
    void post(std::function<void()> job);
    size_t threads() const;
    /// Any thread: whether the destructor has begun, so that a queued job may give up rather than make the stop
    /// wait.
    bool stopping() const { return _stopping.load(); }

private:
    void run();

    size_t _limit;
    const char *_name;
    std::atomic<bool> _stopping{false};
    mutable std::mutex _mutex;
    std::condition_variable _signal;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    size_t _idle = 0;
    bool _stop = false;
};

} // namespace Norvander::Httpd

#include "spool/threadpool.h"

#include "foundation/event/loop.h"
#include "foundation/toolbox/threadproperties.h"

namespace Spool
{

Worker::Worker(Handler *handler, Shared *shared) : _handler(handler), _shared(shared)
{
    _thread = std::thread(&Worker::run, this);
    Norvander::Toolbox::ThreadProperties(_thread).setName("spoolworker");
}

Worker::~Worker()
{
    if (_thread.joinable()) _thread.join();
}

void Worker::run()
{
    std::vector<Task *> tasks;
    for (;;)
    {
        {
            std::unique_lock lock(_shared->mutex);
            _shared->changed.wait(lock, [this]
                                  { return !_shared->pending.empty() || (!_shared->running && _shared->active == 0); });
            if (_shared->pending.empty()) return;
            tasks.swap(_shared->pending);
            _shared->active += tasks.size();
        }
        for (Task *task : tasks)
            if (task->run()) _handler->onFinished(task);
        tasks.clear();
    }
}

Threadpool::Threadpool(Handler *handler, Norvander::Event::Loop *loop, size_t threads)
    : _handler(handler), _signal(loop, this)
{
    for (size_t i = 0; i < threads; ++i)
        _workers.push_back(std::make_unique<Worker>(static_cast<Worker::Handler *>(this), &_shared));
}

Threadpool::~Threadpool()
{
    join();
    for (Task *task : _shared.pending)
        delete task;
    for (Task *task : _finished)
        delete task;
}

void Threadpool::add(Task *task)
{
    {
        std::lock_guard lock(_shared.mutex);
        _shared.pending.push_back(task);
    }
    _shared.changed.notify_one();
}

void Threadpool::stop()
{
    join();
    _signal.synchronize();
}

void Threadpool::join()
{
    {
        std::lock_guard lock(_shared.mutex);
        _shared.running = false;
    }
    _shared.changed.notify_all();
    _workers.clear();
}

void Threadpool::onSettled(Task *task)
{
    // Under the lock: this runs on a thread the pool does not join, and once the lock is released a worker
    // may finish the task and the pool may go.
    std::lock_guard lock(_shared.mutex);
    _shared.pending.push_back(task);
    --_shared.active;
    _shared.changed.notify_one();
}

void Threadpool::onFinished(Task *task)
{
    bool last;
    {
        std::lock_guard lock(_shared.mutex);
        _finished.push_back(task);
        --_shared.active;
        last = !_shared.running && _shared.active == 0;
        // under the lock: the signal is stopped only after every worker was joined
        _signal.synchronize();
    }
    // the others wait for the last answer before they may end
    if (last) _shared.changed.notify_all();
}

void Threadpool::onSynchronize()
{
    std::vector<Task *> finished;
    {
        std::lock_guard lock(_shared.mutex);
        finished.swap(_finished);
    }
    for (Task *task : finished)
    {
        _handler->onFinished(task);
        delete task;
    }
    if (_workers.empty()) _signal.stop();
}

} // namespace Spool

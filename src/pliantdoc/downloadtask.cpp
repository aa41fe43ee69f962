/*
 * Starts the download for a queued task and carries results to the worker through a mutex-guarded
 * box.
 */
#include "pliantdoc/downloadtask.h"

#include "pliantdoc/context.h"

namespace Pliantdoc
{

void DownloadTask::execute(Context &context)
{
    // Nothing may touch the task after answer(): the worker may already have freed it.
    context.get(_url.c_str(), [this](const std::shared_ptr<const Norvander::Responsive::Resource> &resource)
                { answer(std::make_unique<DownloadResult>(this, resource)); });
}

void Box::deliver(std::unique_ptr<Result> result)
{
    std::unique_lock lock(mutex);
    if (!alive)
    {
        // The result owns a task that may hold the last reference to this box, so the mutex is
        // released before the result is freed.
        lock.unlock();
        return;
    }
    queue.push_back(std::move(result));
    // under the lock: the worker stops this watcher under it too
    if (wakeup != nullptr) wakeup->synchronize();
}

std::unique_ptr<Result> Box::take()
{
    std::lock_guard lock(mutex);
    if (queue.empty()) return nullptr;
    std::unique_ptr<Result> result = std::move(queue.front());
    queue.pop_front();
    return result;
}

} // namespace Pliantdoc

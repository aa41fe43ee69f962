#include "pliantdoc/worker.h"

#include "html/url.h"
#include "pliantdoc/dimensiontask.h"
#include "pliantdoc/downloadtask.h"
#include "pliantdoc/thread.h"

#include <ev.h>

#include <cstring>
#include <exception>

namespace Pliantdoc
{

Worker::Worker(Thread *thread, Norvander::Event::Loop *loop)
    : _thread(thread), _loop(loop), _wakeup(loop, this), _box(std::make_shared<Box>())
{
    ev_unref(loop->loop());
    _box->wakeup = &_wakeup;
}

Worker::~Worker()
{
    std::deque<std::unique_ptr<Result>> leftovers;
    {
        // under the box's lock: the document thread wakes this watcher only under it, and only while alive
        std::lock_guard lock(_box->mutex);
        _box->alive = false;
        _box->wakeup = nullptr;
        ev_ref(_loop->loop());
        _wakeup.stop();
        leftovers.swap(_box->queue);
    }
}

void Worker::get(const char *url, const Norvander::Responsive::ResourceCallback &callback)
{
    _thread->add(new DownloadTask(_box, url == nullptr ? "" : url, callback));
}

void Worker::dimension(const char *src, const Norvander::Responsive::DimensionCallback &callback)
{
    std::unique_ptr<DimensionTask> task;
    try
    {
        const char *text = src == nullptr ? "" : src;
        task = std::make_unique<DimensionTask>(_box, Norvander::Html::Url(text, strlen(text)).str(), callback);
    }
    catch (const std::exception &)
    {
        // not an http or https URL: fetched through get() and measured here
        return Resources::dimension(src, callback);
    }
    _thread->add(task.release());
}

void Worker::onSynchronize()
{
    while (std::unique_ptr<Result> result = _box->take())
    {
        try
        {
            result->process();
        }
        catch (const std::exception &)
        {
            // callbacks must not throw; one that does loses only its own answer
        }
    }
}

} // namespace Pliantdoc

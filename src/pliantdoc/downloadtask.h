/*
 * Pairs a request for one URL with the result that answers it. The task takes the URL and the
 * callback to the document thread; the result brings the task back with the resource, and its
 * process() runs the callback.
 */
#pragma once
#include "pliantdoc/task.h"
#include "responsive/resources.h"

#include <string>

namespace Pliantdoc
{

class DownloadTask : public QuestionTask
{
public:
    DownloadTask(std::shared_ptr<Box> box, std::string url, Norvander::Responsive::ResourceCallback callback)
        : QuestionTask(std::move(box)), _url(std::move(url)), _callback(std::move(callback))
    {
    }
    void execute(Context &context) override;

    const Norvander::Responsive::ResourceCallback &callback() const { return _callback; }

private:
    std::string _url;
    Norvander::Responsive::ResourceCallback _callback;
};

class DownloadResult : public Result
{
public:
    DownloadResult(DownloadTask *task, std::shared_ptr<const Norvander::Responsive::Resource> resource)
        : _task(task), _resource(std::move(resource))
    {
    }
    void process() override { _task->callback()(_resource); }

private:
    // The callback lives in the task, so the task is kept until the result itself is destroyed.
    std::unique_ptr<DownloadTask> _task;
    std::shared_ptr<const Norvander::Responsive::Resource> _resource;
};

} // namespace Pliantdoc

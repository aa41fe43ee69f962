#pragma once
#include "pliantdoc/task.h"
#include "responsive/resources.h"

#include <string>

namespace Pliantdoc
{

class DimensionTask : public QuestionTask
{
public:
    /// `url`: the image's URL as its canonical text, printed when it was parsed; a parsed URL would hold its
    /// pieces for as long as the task waits behind the others.
    DimensionTask(std::shared_ptr<Box> box, std::string url, Norvander::Responsive::DimensionCallback callback)
        : QuestionTask(std::move(box)), _url(std::move(url)), _callback(std::move(callback))
    {
    }
    void execute(Context &context) override;

    const Norvander::Responsive::DimensionCallback &callback() const { return _callback; }

private:
    std::string _url;
    Norvander::Responsive::DimensionCallback _callback;
};

class DimensionResult : public Result
{
public:
    DimensionResult(DimensionTask *task, const Norvander::Responsive::Dimension &dimension)
        : _task(task), _dimension(dimension.width, dimension.height)
    {
    }
    void process() override { _task->callback()(_dimension); }

private:
    std::unique_ptr<DimensionTask> _task;
    Norvander::Responsive::Dimension _dimension;
};

} // namespace Pliantdoc

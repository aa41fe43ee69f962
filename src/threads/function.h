#pragma once
#include "threads/worker.h"

#include <functional>
#include <utility>

namespace Threads
{

/**
 * A function to run once on the worker that receives the job. The job frees
 * itself when the worker processes it, and freeing it runs the function, so the
 * function runs exactly once and on that worker's thread; afterwards the job is
 * gone. Made with new and handed over with `Context::transfer`; the sender must
 * not touch it after the transfer. The function must not throw.
 */
class Function : public Worker
{
public:
    explicit Function(std::function<void()> function) : _function(std::move(function)) {}
    Function(const Function &) = delete;
    Function &operator=(const Function &) = delete;

    void process(Context *context) override
    {
        (void)context;
        delete this;
    }

    virtual ~Function()
    {
        if (_function) _function();
    }

private:
    std::function<void()> _function;
};

} // namespace Threads

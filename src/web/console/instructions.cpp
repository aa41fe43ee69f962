#include "web/console/instructions.h"

#include "foundation/event/loop.h"
#include "global/log.h"

#include <ev.h>

#include <exception>
#include <stdexcept>

namespace Web
{

bool Instruction::wait()
{
    std::unique_lock lock(_mutex);
    _condition.wait(lock, [this] { return _done; });
    return _ran;
}

bool Instruction::done() const
{
    std::lock_guard lock(_mutex);
    return _done;
}

void Instruction::finish(bool run)
{
    if (run)
    {
        // a task that throws would leave its waiter, and the rest of its batch, waiting for ever
        try
        {
            _task();
        }
        catch (const std::exception &error)
        {
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::info)
                << "Error while handling request - " << error.what();
        }
        catch (...)
        {
            Norvander::Logging::Proxy(Global::log, Norvander::Logging::info)
                << "Error while handling request - unknown error";
        }
    }
    // what the task holds (copies of request data, connections) goes on the main loop, before the poster is woken
    _task = nullptr;
    std::lock_guard lock(_mutex);
    _done = true;
    _ran = run;
    _condition.notify_all();
}

Instructions::Instructions(Norvander::Event::Loop *loop) : _loop(loop), _wakeup(loop, this)
{
    // the queue must not keep the main loop running: at shutdown it ends when its real work has
    ev_unref(loop->loop());
}

Instructions::~Instructions()
{
    close();
    ev_ref(_loop->loop());
    _wakeup.stop();
}

void Instructions::add(const std::shared_ptr<Instruction> &instruction)
{
    {
        std::lock_guard lock(_lock);
        if (!_closed)
        {
            _pending.push_back(instruction);
            _wakeup.synchronize();
            return;
        }
    }
    instruction->finish(false);
}

void Instructions::close()
{
    std::vector<std::shared_ptr<Instruction>> dropped;
    {
        std::lock_guard lock(_lock);
        _closed = true;
        dropped.swap(_pending);
    }
    for (auto &instruction : dropped)
        instruction->finish(false);
}

void Instructions::onSynchronize()
{
    std::vector<std::shared_ptr<Instruction>> taken;
    {
        std::lock_guard lock(_lock);
        taken.swap(_pending);
    }
    for (auto &instruction : taken)
        instruction->finish(true);
}

} // namespace Web

#include "foundation/logging/instructions.h"

#include <algorithm>

namespace Norvander::Logging
{

void Instruction::run()
{
    _work();
    finish();
}

void Instruction::finish()
{
    std::lock_guard lock(_mutex);
    _done = true;
    _condition.notify_all();
}

void Instruction::wait()
{
    std::unique_lock lock(_mutex);
    _condition.wait(lock, [this] { return _done; });
}

Instructions::Instructions(Event::Loop *loop) : _watcher(loop, this) {}

Instructions::~Instructions()
{
    _watcher.stop();
    close();
}

void Instructions::add(const std::shared_ptr<Instruction> &instruction)
{
    {
        std::lock_guard lock(_mutex);
        if (!_closed)
        {
            _queue.push_back(instruction);
            _watcher.synchronize();
            return;
        }
    }
    instruction->finish();
}

void Instructions::onSynchronize()
{
    {
        std::lock_guard lock(_mutex);
        _running.swap(_queue);
    }
    // The instruction stays in _running while it runs (see abandon). Work that
    // throws is dropped with its waiter woken: an exception must not unwind
    // through the loop, and nobody on this thread could handle it.
    for (_next = 0; _next < _running.size();)
    {
        auto instruction = _running[_next];
        ++_next;
        try
        {
            instruction->run();
        }
        catch (...)
        {
            instruction->finish();
        }
    }
    _running.clear();
    _next = 0;
}

void Instructions::close()
{
    std::vector<std::shared_ptr<Instruction>> dropped;
    {
        std::lock_guard lock(_mutex);
        _closed = true;
        dropped.swap(_queue);
    }
    dropped.insert(dropped.end(), _running.begin() + static_cast<long>(std::min(_next, _running.size())),
                   _running.end());
    _running.clear();
    _next = 0;
    for (auto &instruction : dropped)
        instruction->finish();
}

void Instructions::abandon()
{
    // Never destroyed (see the header); reachable, so leak checkers stay quiet.
    static auto *kept = new std::vector<std::shared_ptr<Instruction>>();
    kept->insert(kept->end(), _queue.begin(), _queue.end());
    _queue.clear();
    // The one the parent's thread was running when the process forked is among them too.
    kept->insert(kept->end(), _running.begin() + static_cast<long>(_next > 0 ? _next - 1 : 0), _running.end());
    _running.clear();
    _next = 0;
}

} // namespace Norvander::Logging

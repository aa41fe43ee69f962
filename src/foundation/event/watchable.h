#pragma once
#include <vector>

namespace Norvander::Event
{

class Monitor;

/**
 * Base of objects that a callback may destroy while its caller still needs them.
 * The caller places a `Monitor` on the object before calling out and returns
 * without touching it when the monitor reports it gone. Single-threaded: guards
 * and object live on one loop's thread.
 */
class Watchable
{
public:
    /// What a guard must do when the watched object dies.
    class Parent
    {
    public:
        virtual void invalidate() = 0;
        virtual ~Parent() = default;
    };

    Watchable() = default;
    // A copy is a new object: nobody is guarding it yet.
    Watchable(const Watchable &) {}
    Watchable &operator=(const Watchable &) { return *this; }
    virtual ~Watchable();

private:
    friend class Monitor;
    void addMonitor(Parent *monitor) { _monitors.push_back(monitor); }
    /// Removes every occurrence, keeping the others in order.
    void removeMonitor(Parent *monitor);

    std::vector<Parent *> _monitors;
};

} // namespace Norvander::Event

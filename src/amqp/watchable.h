#pragma once
#include <algorithm>
#include <vector>

namespace AMQP
{

class Monitor;

/// An object that may be destroyed from inside a callback it makes; its destructor invalidates every monitor.
class Watchable
{
    std::vector<Monitor *> _monitors;

    friend class Monitor;
    void add(Monitor *monitor) { _monitors.push_back(monitor); }
    void remove(Monitor *monitor)
    {
        _monitors.erase(std::remove(_monitors.begin(), _monitors.end(), monitor), _monitors.end());
    }

public:
    Watchable() = default;
    Watchable(const Watchable &) = delete;
    Watchable &operator=(const Watchable &) = delete;
    virtual ~Watchable();
};

/// Held by code that calls out: `valid()` turns false once the watched object is gone.
class Monitor
{
    Watchable *_watchable;

    friend class Watchable;

public:
    explicit Monitor(Watchable *watchable) : _watchable(watchable)
    {
        if (_watchable) _watchable->add(this);
    }
    Monitor(const Monitor &monitor) : Monitor(monitor._watchable) {}
    Monitor &operator=(const Monitor &) = delete;
    virtual ~Monitor()
    {
        if (_watchable) _watchable->remove(this);
    }
    bool valid() const { return _watchable != nullptr; }
    void invalidate() { _watchable = nullptr; }
};

inline Watchable::~Watchable()
{
    for (auto *monitor : _monitors)
        monitor->invalidate();
}

} // namespace AMQP

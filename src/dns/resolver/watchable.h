#pragma once
#include <algorithm>
#include <vector>

namespace DNS
{

class Watcher;

/**
 * Base of objects that a callback may destroy: code that makes callbacks puts a
 * Watcher on its object first and stops as soon as the watcher is invalid.
 */
class Watchable
{
public:
    Watchable() = default;
    Watchable(const Watchable &) = delete;
    Watchable &operator=(const Watchable &) = delete;
    virtual ~Watchable();

    void add(Watcher *watcher) { _watchers.push_back(watcher); }
    void remove(Watcher *watcher)
    {
        _watchers.erase(std::remove(_watchers.begin(), _watchers.end(), watcher), _watchers.end());
    }

private:
    std::vector<Watcher *> _watchers;
};

class Watcher
{
public:
    explicit Watcher(Watchable *watchable) : _watchable(watchable)
    {
        if (_watchable != nullptr) _watchable->add(this);
    }
    Watcher(const Watcher &) = delete;
    Watcher &operator=(const Watcher &) = delete;
    virtual ~Watcher()
    {
        if (_watchable != nullptr) _watchable->remove(this);
    }

    bool valid() const { return _watchable != nullptr; }
    void invalidate() { _watchable = nullptr; }

private:
    Watchable *_watchable;
};

inline Watchable::~Watchable()
{
    for (auto *watcher : _watchers)
        watcher->invalidate();
}

} // namespace DNS

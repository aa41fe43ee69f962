#include "status/doubles/monitor.h"

#include "status/base/message.h"

#include <utility>

namespace Doubles
{

Monitor::~Monitor()
{
    leave();
}

void Monitor::notify(const Events::Message &message) const
{
    const char *name = message.json().get("event").c_str();
    _events.push_back(name ? name : "");
}

void Monitor::leave()
{
    if (_following) _following->unsubscribe(this);
    _following = nullptr;
    _tag.reset();
    _position = 0;
}

void Monitor::subscribe(Status::Watchable *watchable, bool history)
{
    leave();
    watchable->subscribe(this);
    start(watchable, history);
}

void Monitor::subscribe(Status::Watchable *watchable, const Status::Tag &tag, bool history)
{
    leave();
    watchable->subscribe(tag, this);
    _tag.emplace(tag);
    start(watchable, history);
}

void Monitor::start(Status::Watchable *watchable, bool history)
{
    _following = watchable;
    _position = history ? watchable->ticker()->next() - 60 : 0;
}

void Monitor::gone(Status::Watchable *watchable)
{
    _gone.push_back(watchable);
    if (_following == watchable) _following = nullptr;
    _position = 0;
}

bool Monitor::replay()
{
    if (_position == 0 || !_following) return false;
    if (_position >= _following->ticker()->next())
    {
        _position = 0;
        return false;
    }
    if (_tag)
        _following->onOutdated(this, *_tag, _position, true);
    else
        _following->onOutdated(this, _position, true);
    ++_position;
    return true;
}

std::vector<std::string> Monitor::take()
{
    return std::exchange(_events, {});
}

} // namespace Doubles

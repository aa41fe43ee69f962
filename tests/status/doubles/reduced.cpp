// The flood reduction record, until it lands: its times, without the counting of deliveries.
#include "status/reduced.h"
#include "foundation/event/loop.h"

namespace Status
{

Reduced::Reduced(Norvander::Event::Loop *loop, uint32_t id, double pause, double duration, int code,
                 const Norvander::JSON::Value &message)
    : _loop(loop), _id(id), _start(loop->now()), _pause(pause), _duration(duration), _code(code), _message(message)
{
}

bool Reduced::active() const
{
    return _start + _pause + _duration > _loop->now();
}

bool Reduced::paused() const
{
    return _start + _pause > _loop->now();
}

} // namespace Status

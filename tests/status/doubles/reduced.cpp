// The flood reduction record, until it lands: its times, without the counting of deliveries; the pair's
// reduction only records what it was given.
#include "status/reduced.h"
#include "foundation/event/loop.h"
#include "foundation/json/value.h"
#include "status/doubles/journal.h"
#include "status/mtadomaingroup.h"

#include <string>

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

void MtaDomainGroup::reduce(uint32_t id, int code, const Norvander::JSON::Value &text)
{
    Doubles::record("mtadomaingroup.reduce(" + std::to_string(id) + ", " + std::to_string(code) + ", " +
                    (text.c_str() != nullptr ? text.c_str() : "null") + ")");
}

} // namespace Status

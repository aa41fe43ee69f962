#include "status/base/message.h"

namespace Events
{

Message::Message(const char *name) : _json(fjson_type_object)
{
    _json.set("event", Norvander::JSON::Value(name));
}

Message::~Message() = default;

bool Message::skippable() const
{
    return false;
}

} // namespace Events

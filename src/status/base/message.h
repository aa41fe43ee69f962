#pragma once
#include "foundation/json/value.h"

namespace Events
{

/**
 * A live event for the console: a JSON object whose first member, "event", is
 * the event's name. Each kind of event derives from it and only adds members
 * after "event". Built on the main loop (or the broker layer's threads for its
 * own events) only when somebody watches; a console monitor sends its JSON as it
 * stands.
 */
class Message
{
public:
    /// {"event": name}.
    explicit Message(const char *name);
    Message(const Message &) = default;
    Message &operator=(const Message &) = default;
    virtual ~Message();

    /// Whether a listener that falls behind may drop the event.
    virtual bool skippable() const;

    /// The event itself.
    const Norvander::JSON::Value &json() const { return _json; }

protected:
    /// Derived events add their members here, in their order.
    Norvander::JSON::Value _json;
};

} // namespace Events

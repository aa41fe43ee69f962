/*
 * Renders a sent message to text on demand, at most once, and lets a plugin's own text take the
 * place of that rendering.
 */
#include "plugin/wrappedmime.h"

#include "foundation/filter/string.h"
#include "mail/message.h"
#include "mime/object.h"

namespace Plugin
{

WrappedMime::WrappedMime(const Norvander::Mime::Capabilities &capabilities, const Email::Deliverable &deliverable,
                         const Norvander::Mail::Message *message)
    : Outgoing(deliverable), _capabilities(capabilities), _message(message)
{
}

const char *WrappedMime::mime()
{
    if (!_done && _message != nullptr)
    {
        Norvander::Filter::String sink(&_rendered);
        _message->object()->encode(_capabilities, &sink, false);
    }
    // Set even without a message, so that the answer is then an empty string, not null.
    _done = true;
    return _rendered.c_str();
}

void WrappedMime::setMime(const char *mime)
{
    _rendered = mime != nullptr ? mime : "";
    _done = true;
}

} // namespace Plugin

#include "plugin/outgoing.h"

#include "email/message.h"

namespace Plugin
{

const char *Outgoing::member(const char *name) const
{
    if (_deliverable.empty()) return nullptr;
    const Norvander::JSON::Value &record = _deliverable.message()->record.value();
    if (!record.contains(name)) return nullptr;
    // The text lives in the record's own member (a non-string caches its JSON text there), which the message keeps.
    return record[name].c_str();
}

const char *Outgoing::identifier()
{
    return member("message-id");
}

const Norvander::JSON::Value &Outgoing::internal()
{
    static const Norvander::JSON::Value none;
    return _deliverable.empty() ? none : _deliverable.message()->record.value();
}

const char *Outgoing::Address::email() const
{
    const Email::Deliverable &deliverable = _message->deliverable();
    if (deliverable.empty()) return nullptr;
    const Email::Message &message = *deliverable.message();
    if (_envelope) return message.envelope.valid() ? message.envelope.utf8().c_str() : nullptr;
    return message.recipient.utf8().c_str();
}

} // namespace Plugin

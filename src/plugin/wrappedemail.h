#pragma once
#include "plugin/outgoing.h"

#include <memory>
#include <string>

namespace Norvander::Mail
{
class Message;
}

namespace Plugin
{

/**
 * The outgoing client's handle of its current message, before the message is
 * sent: the deliverable (its share of the message and of its domain's waiting
 * count) and the MIME text a plugin put in its place, parsed. One per client,
 * on the client's worker; refilled for every message.
 */
class WrappedEmail : public Outgoing
{
public:
    WrappedEmail();
    ~WrappedEmail() override;

    /// The next message; a replacement made for the one before goes.
    void assign(const Email::Deliverable &deliverable);
    /// Drops the message: releases the deliverable and the replacement.
    void clear();
    bool empty() const { return _deliverable.empty(); }

    /// The message a plugin's text parsed into, or null; owned by the handle.
    Norvander::Mail::Message *replacement() const { return _replacement.get(); }

    /// The replacement text, else the record's "mime" (or "body" without one), null when there is none.
    const char *mime() override;
    /// Text that does not parse as MIME leaves no replacement at all: the message goes as it is.
    void setMime(const char *mime) override;

private:
    std::string _text;
    std::unique_ptr<Norvander::Mail::Message> _replacement;
};

} // namespace Plugin

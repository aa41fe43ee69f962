#pragma once
/*
 * The message of the incoming message hook: the record of one recipient,
 * shared with the session, so that what a plugin changes is what is published.
 * Made for one call of the hook, on the session's worker.
 */
#include "foundation/json/value.h"
#include "plugin/handles.h"

namespace Plugin
{

class WrappedJson : public KS_Message
{
public:
    /// `recipient`: the session's recipient, whose local flag the recipient view reads and sets.
    WrappedJson(const Norvander::JSON::Value &record, KS_Address *recipient);

    const char *identifier() override { return member("message-id"); }
    void setIdentifier(const char *identifier) override { assign("message-id", identifier); }
    KS_Address *envelope() override { return &_envelope; }
    void setEnvelope(const char *envelope) override { assign("envelope", envelope); }
    KS_Address *recipient() override { return &_recipient; }
    void setRecipient(const char *recipient) override { assign("recipient", recipient); }
    const char *mime() override { return member("mime"); }
    void setMime(const char *mime) override { assign("mime", mime); }
    const Norvander::JSON::Value &internal() override { return _record; }

private:
    class Envelope : public KS_Address
    {
    public:
        explicit Envelope(WrappedJson *message) : _message(message) {}
        const char *email() const override { return _message->member("envelope"); }

    private:
        WrappedJson *_message;
    };

    class Recipient : public KS_Address
    {
    public:
        Recipient(WrappedJson *message, KS_Address *recipient) : _message(message), _recipient(recipient) {}
        const char *email() const override { return _message->member("recipient"); }
        bool local() const override { return _recipient->local(); }
        void setLocal(bool local) override { _recipient->setLocal(local); }

    private:
        WrappedJson *_message;
        KS_Address *_recipient;
    };

    /// A string's text, another value's JSON text, null when absent or null; owned by the record.
    const char *member(const char *name) const;
    /// A string, or JSON null for a null text; a record that is no object becomes an empty one first.
    void assign(const char *name, const char *text);

    Norvander::JSON::Value _record;
    Envelope _envelope;
    Recipient _recipient;
};

} // namespace Plugin

#pragma once
#include "plugin/handles.h"
#include "status/base/deliverable.h"

namespace Plugin
{

/**
 * What the two handles of an outgoing message share: the deliverable they
 * show, its envelope and recipient as address handles, its "message-id" and
 * its record. An outgoing message's identifier and addresses cannot be changed
 * by a plugin: the setters do nothing. Without a deliverable every text is
 * null and the record is JSON null.
 */
class Outgoing : public KS_Message
{
public:
    Outgoing() = default;
    explicit Outgoing(const Email::Deliverable &deliverable) : _deliverable(deliverable) {}
    Outgoing(const Outgoing &) = delete;
    Outgoing &operator=(const Outgoing &) = delete;

    const Email::Deliverable &deliverable() const { return _deliverable; }

    /// The record's "message-id": its text, a non-string as JSON text, null when absent.
    const char *identifier() override;
    void setIdentifier(const char *) override {}
    KS_Address *envelope() override { return &_envelope; }
    void setEnvelope(const char *) override {}
    KS_Address *recipient() override { return &_recipient; }
    void setRecipient(const char *) override {}
    const Norvander::JSON::Value &internal() override;

protected:
    /// A record member's text (a non-string as JSON text), null when absent or without a message.
    const char *member(const char *name) const;

    Email::Deliverable _deliverable;

private:
    /// The envelope or the recipient of the deliverable's message, in UTF-8 form.
    class Address : public KS_Address
    {
    public:
        Address(const Outgoing *message, bool envelope) : _message(message), _envelope(envelope) {}
        /// Null for the envelope of a message without an envelope address.
        const char *email() const override;

    private:
        const Outgoing *_message;
        bool _envelope;
    };

    Address _envelope{this, true};
    Address _recipient{this, false};
};

} // namespace Plugin

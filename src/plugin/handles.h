#pragma once
/*
 * The abstract handles that plugins hold for an address and a message. A
 * plugin sees only pointers to them and reaches them through the exported C
 * functions, which forward to these virtual operations; the order of the
 * operations is part of the interface and must not change. Every handle is
 * used on the SMTP worker that owns it, from inside a hook or a callback of
 * that worker, and none locks anything.
 */
#include "foundation/json/value.h"

/// An address: its text (null when there is none) and, for recipients of incoming mail, whether it is local.
class KS_Address
{
public:
    /// Owned by the address; valid while the address lives and is not changed.
    virtual const char *email() const = 0;
    /// Kinds without a local flag are never local and ignore a change.
    virtual bool local() const { return false; }
    virtual void setLocal(bool local) { (void)local; }
    virtual ~KS_Address() = default;
};

/// A message with its envelope, recipient, MIME text and JSON record; texts are owned by the message.
class KS_Message
{
public:
    virtual const char *identifier() = 0;
    virtual void setIdentifier(const char *identifier) = 0;
    virtual KS_Address *envelope() = 0;
    virtual void setEnvelope(const char *envelope) = 0;
    virtual KS_Address *recipient() = 0;
    virtual void setRecipient(const char *recipient) = 0;
    /// Null when the message has no MIME text.
    virtual const char *mime() = 0;
    virtual void setMime(const char *mime) = 0;
    /// The message's JSON record, owned by the message.
    virtual const Norvander::JSON::Value &internal() = 0;
    virtual ~KS_Message() = default;
};

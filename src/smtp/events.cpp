/*
 * Builds the JSON payloads of SMTP session events. Each constructor names its event through the
 * Message base and then adds what members it has to _json, with addresses, mailboxes and mailbox
 * lists made by the small helpers at the top. The email preview leaves out members it has nothing
 * for, while a missing host name is written as null.
 */
#include "smtp/events.h"

#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "mail/message.h"
#include "mime/mailbox.h"
#include "mime/targets.h"
#include "status/base/tags.h"

namespace Events
{

using Norvander::JSON::Value;

namespace
{

Value text(const Norvander::Dns::IpAddress &ip)
{
    // The temporary Printable ends with this statement, so the text is taken into a string here.
    return Value(std::string(DNS::Printable(ip).data()));
}

Value mailbox(const Norvander::Mime::Mailbox &mailbox)
{
    Value result(fjson_type_object);
    result.set("name", Value(mailbox.name.text));
    result.set("address", Value(mailbox.address.utf8));
    return result;
}

/// Every mailbox of the fields of that name, group members included; nothing when there are none.
void mailboxes(Value &json, const char *member, const Norvander::Mail::Message &message, const char *field)
{
    Value list(fjson_type_array);
    for (const auto &target : message.targets(field).items)
        for (const auto &one : target->members)
            list.append(mailbox(*one));
    // An empty list adds no member, so a message without Cc has no "cc" at all rather than an
    // empty array.
    if (list.size() > 0) json.set(member, list);
}

} // namespace

Connect::Address::Address(const Norvander::Dns::IpAddress &ip, const Norvander::Dns::Hostname *hostname)
    : Value(fjson_type_object)
{
    set("ip", text(ip));
    // Both no Hostname object and a Hostname without a UTF-8 form end as null, so the member is
    // there in either case.
    const char *name = hostname != nullptr ? hostname->utf8() : nullptr;
    set("hostname", name != nullptr ? Value(name) : Value());
}

Connect::Connect(const Address &from, const Address &to) : Message("connect")
{
    _json.set("from", from);
    _json.set("to", to);
}

Connect::~Connect() = default;

Received::Received(std::string_view line) : Message("received")
{
    _json.set("message", Value(std::string(line)));
}

Received::~Received() = default;

bool Received::skippable() const
{
    return true;
}

Sent::Sent(std::string_view data) : Message("sent")
{
    _json.set("message", Value(std::string(data)));
}

Sent::~Sent() = default;

bool Sent::skippable() const
{
    return true;
}

Closed::Closed() : Message("closed") {}

Closed::~Closed() = default;

Lost::Lost() : Message("lost") {}

Lost::~Lost() = default;

Accepted::Accepted(const Norvander::Dns::IpAddress &from, const Norvander::Dns::IpAddress &to) : Message("connect")
{
    // Plain address strings here, not the objects with ip and hostname that Connect sends under
    // the same event name; a listener can tell the two apart by the type of "from".
    _json.set("from", text(from));
    _json.set("to", text(to));
}

Accepted::~Accepted() = default;

Timeout::Timeout() : Message("timeout") {}

Timeout::~Timeout() = default;

Failure::Failure() : Message("failure") {}

Failure::~Failure() = default;

Idle::Idle() : Message("idle") {}

Idle::Idle(double duration) : Message("idle")
{
    _json.set("duration", Value(duration));
}

Idle::~Idle() = default;

Email::Email(const Norvander::Mail::Message &message) : Message("email")
{
    if (!message.subject().empty()) _json.set("subject", Value(message.subject()));
    if (const char *html = message.html()) _json.set("html", Value(html));
    if (const char *text = message.text()) _json.set("text", Value(text));
    if (const auto *from = message.from()) _json.set("from", mailbox(*from));
    mailboxes(_json, "to", message, "to");
    mailboxes(_json, "cc", message, "cc");
    mailboxes(_json, "bcc", message, "bcc");
    mailboxes(_json, "replyto", message, "reply-to");
}

Email::Email(const Norvander::Mail::Message &message, const Status::Tags &tags) : Email(message)
{
    // The delegated constructor has filled the preview already; tags join it only when there are
    // some.
    if (tags.empty()) return;
    Value list(fjson_type_array);
    for (const auto &tag : tags)
        list.append(tag.value());
    _json.set("tags", list);
}

Email::~Email() = default;

bool Email::skippable() const
{
    return true;
}

} // namespace Events

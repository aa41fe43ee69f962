#pragma once
#include "foundation/json/value.h"

namespace Norvander::Mime
{
class Header;
class Mailbox;
class Targets;
class Value;
} // namespace Norvander::Mime

namespace Norvander::Mail
{
class Message;
}

namespace Email
{

class Received;
class Address;
class Message;

/**
 * The "extracted" data of a record: what rewrite conditions and other readers
 * need of a message's header (subject, recipients, sender, every field by its
 * lower-case name) and the split form of addresses, as JSON, so that none of
 * them has to parse MIME. Each constructor builds one form; the value is an
 * object, an array, a string or null.
 */
class Extracted
{
public:
    /// "subject", "to" and "from" as the first line of each holds them (not decoded; null without one), "headers".
    explicit Extracted(const Received &received);
    /// The mailbox's address text; null without a mailbox.
    explicit Extracted(const Norvander::Mime::Mailbox *mailbox);
    /// The address texts of every mailbox of the list, group members included, in order.
    explicit Extracted(const Norvander::Mime::Targets &targets);
    /// {"domain": the UTF-8 host name, "local": the local part}.
    explicit Extracted(const Address &address);
    /// As above; null without an address.
    explicit Extracted(const Address *address);
    /// The value's text exactly as the header holds it (encoded words and all); null when it is empty.
    explicit Extracted(const Norvander::Mime::Value &value);
    /// Every field under its lower-case name: a string, or an array in header order when the name repeats. Only the
    /// first `names` distinct names are kept (the whole header stays in the message itself).
    explicit Extracted(const Norvander::Mime::Header &header);
    /// A record whose object has many members costs the JSON parser time quadratic in their number when it is read
    /// back (100,000 names took 87 s), and a sender chooses how many distinct names a header has.
    static constexpr size_t names = 1000;
    /// "subject" (decoded; null without one), "to" (every To line that parses), "from" and "headers".
    explicit Extracted(const Norvander::Mail::Message &message);
    /// Null until the message's body is loaded; then the mail form with "envelope" and "recipient".
    explicit Extracted(const Message &message);
    virtual ~Extracted() = default;

    /// Files one more value under the name: a string at first, an array once the name repeats.
    void add(const char *name, const Norvander::JSON::Value &value);
    /// "domain" and "local" of the address into the object.
    void parseAddress(const Address &address);

    const Norvander::JSON::Value &value() const { return _value; }

private:
    Norvander::JSON::Value _value;
};

} // namespace Email

#pragma once
#include "email/address.h"
#include "foundation/json/value.h"

#include <memory>

namespace Email
{

/**
 * A record member that should hold an address ("envelope", "recipient"). It
 * keeps the member whatever its type; only a string is parsed. Without a parsed
 * address the six address operations answer empty texts, an empty host and
 * "rfc822".
 */
class JsonAddress final
{
public:
    /**
     * Strict: a text the MIME layer refuses leaves no address. Lenient: the
     * errors of LooseAddress ("missing local part", "invalid or empty hostname",
     * ...) are thrown.
     */
    JsonAddress(const Norvander::JSON::Value &value, bool strict);

    /// The member was absent or null.
    bool null() const { return _null; }
    /// A string that parsed.
    bool valid() const { return _valid; }
    /// The member's text (a non-string as its JSON text); null when null.
    const char *raw() const { return _value.c_str(); }
    const Norvander::JSON::Value &value() const { return _value; }
    /// Null unless valid().
    const Address *address() const { return _valid ? &_address : nullptr; }

    const std::string &ascii() const;
    const std::string &utf8() const;
    bool international() const { return _valid && _address.international(); }
    const Norvander::Dns::Hostname &domain() const;
    std::string_view local() const;
    const char *prefix() const { return _valid ? _address.prefix() : "rfc822"; }

    /// The record goes to text: the member with it. What was parsed of it stays.
    void release() { _value = Norvander::JSON::Value(); }
    /// The record was parsed again: the member as it is there.
    void rebind(const Norvander::JSON::Value &value) { _value = value; }

private:
    Norvander::JSON::Value _value;
    bool _null;
    bool _valid = false;
    /// Held in place: a message has two.
    HeldAddress _address;
};

} // namespace Email

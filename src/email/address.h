#pragma once
/*
 * The message record (namespace `Email`): what an outgoing message reads from
 * its JSON record and carries with it through delivery.
 *
 * `Address` is an e-mail address in the two forms a peer may need: UTF-8 for
 * peers that speak SMTPUTF8 and ASCII (IDNA host, encoded-word local part) for
 * the others. Three kinds: `StrictAddress` (parsed by the MIME layer),
 * `LooseAddress` (anything with an at sign and a host) and the address that a
 * `JsonAddress` read from a record member. Plain values, one thread at a time.
 */
#include "dns/hostname.h"

#include <string>
#include <string_view>

namespace Email
{

class Address
{
public:
    virtual ~Address() = default;

    /// The ASCII form when international, else the UTF-8 form.
    virtual const std::string &ascii() const = 0;
    virtual const std::string &utf8() const = 0;
    /// Only a peer that takes UTF-8 addresses can take it as it is.
    virtual bool international() const = 0;
    virtual const Norvander::Dns::Hostname &domain() const = 0;
    virtual std::string_view local() const = 0;
    /// The address type of DSN fields: "utf-8" when international, else "rfc822".
    virtual const char *prefix() const = 0;
};

} // namespace Email

#pragma once
#include "dns/hostname.h"
#include "mime/domainpart.h"
#include "mime/headerfield.h"
#include "mime/localpart.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Mime
{

/**
 * An e-mail address (addr-spec) with its two written forms: `utf8` for peers
 * that take UTF-8 and `ascii` (IDNA domain, local part as an encoded word) for
 * the others. The value type of addresses throughout the system; it owns its
 * strings and keeps no pointer into the text it was parsed from.
 */
class Address : public HeaderField
{
public:
    /// With `strict`, the whole text must be the address; throws std::runtime_error or the host name's IdnException.
    Address(const char *data, size_t size, bool strict);
    Address(LocalPart local, DomainPart domain);
    Address(LocalPart local, Dns::Hostname hostname);

    /// Local parts without regard to case, host names by their ASCII form without regard to case.
    bool operator==(const Address &other) const;
    bool operator!=(const Address &other) const { return !(*this == other); }

    /// Bytes of the parsed text taken by the local part, the at sign and the domain.
    uint64_t consumed() const { return local.size + 1 + domain.size; }

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    bool encodable(const Capabilities &capabilities) const override;

    LocalPart local;
    DomainPart domain;
    Dns::Hostname hostname;
    /// Only a UTF-8 capable peer can take the address as it is.
    bool international = false;
    std::string utf8;
    /// Empty unless `international`.
    std::string ascii;

private:
    void forms();
};

} // namespace Norvander::Mime

#pragma once
#include "email/address.h"

#include <cstddef>

namespace Email
{

/**
 * The lenient address of SMTP envelopes and records: any text with an at sign
 * and a host name. The local part is everything before the last at sign, byte
 * for byte; the host is normalised through IDNA (a punycode host is stored in
 * its unicode form).
 */
class LooseAddress : public Address
{
public:
    /**
     * The text need not end in a NUL: only `size` bytes are read, so it may point
     * into a longer command line. Throws std::runtime_error "address must contain
     * '@' character", "missing local part" or "invalid or empty hostname"; the
     * host name's IdnException passes through.
     */
    LooseAddress(const char *data, size_t size);
    ~LooseAddress() override = default;

    const std::string &ascii() const override { return _international ? _ascii : _utf8; }
    const std::string &utf8() const override { return _utf8; }
    bool international() const override { return _international; }
    const Norvander::Dns::Hostname &domain() const override { return _domain; }
    /// The UTF-8 form up to its last "@".
    std::string_view local() const override { return std::string_view(_utf8).substr(0, _at); }
    const char *prefix() const override { return _international ? "utf-8" : "rfc822"; }

private:
    Norvander::Dns::Hostname _domain;
    /// The one text of the address; the local part is its start.
    std::string _utf8;
    /// Only for an internationalised address.
    std::string _ascii;
    size_t _at = 0;
    bool _international = false;
};

} // namespace Email

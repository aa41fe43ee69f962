#pragma once
/*
 * Host and domain names of the whole system, and the addresses they are passed
 * around with (ipaddress.h, iprange.h).
 *
 * A `Hostname` holds a name twice: the UTF-8 form (U-labels) and the ASCII form
 * (IDNA A-labels), both C strings from malloc; a plain ASCII name keeps a single
 * string for both. Names are converted with libidn, opened at run time: without
 * it no name can be built from text. Names order and compare by the ASCII form
 * without regard to case. Plain values: any thread may build and copy them, none
 * may change one that another thread reads.
 *
 * The host and address values of the whole system: `Norvander::Dns::Hostname` (UTF-8 and IDNA forms, libidn through
 * `dynamic`), `IpAddress`, `IpMask`, `IpRange`; the lookup failure kinds (`Error`) and errors (`Exception`,
 * `RcodeException`, `TimeoutException`, `GaiException`, `IdnException`); the result callbacks of lookups
 * (`Handler`).
 *
 * It links: dns_resolver, dynamic, libresolv.
 */
#include <cstring>
#include <functional>
#include <strings.h>

namespace Norvander::Dns
{

class IpAddress;

class Hostname
{
public:
    /// An empty host name: no text in either form.
    Hostname() = default;
    /**
     * A name in UTF-8 or ASCII. No text gives an empty name unless strict; strict
     * also applies the STD3 rules. Throws IdnException with libidn's text, or the
     * binding's runtime error when libidn is missing.
     */
    explicit Hostname(const char *text, bool strict = false);
    /// The name of the address (blocking, through the system); throws Exception, GaiException or IdnException.
    explicit Hostname(const IpAddress &address);

    Hostname(const Hostname &other);
    Hostname(Hostname &&other) noexcept;
    Hostname &operator=(const Hostname &other);
    Hostname &operator=(Hostname &&other) noexcept;
    ~Hostname();

    /// Null for an empty host name.
    const char *utf8() const { return _utf8; }
    const char *ascii() const { return _ascii; }

    /// Whether other is this name or a name below it (case-insensitive, trailing dots ignored).
    bool contains(const Hostname &other) const;

    /// Empty names order before all others.
    bool operator<(const Hostname &other) const
    {
        return strcasecmp(_ascii == nullptr ? "" : _ascii, other._ascii == nullptr ? "" : other._ascii) < 0;
    }

private:
    void release();
    bool shared() const { return _utf8 == _ascii; }

    char *_utf8 = nullptr;
    char *_ascii = nullptr;
};

} // namespace Norvander::Dns

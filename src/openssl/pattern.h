#pragma once
#include <string>

namespace Norvander::Dns
{
class Hostname;
}

namespace Norvander::OpenSSL
{

/**
 * A host name as a certificate gives it, exact or with a wildcard that stands
 * for exactly one whole first label (RFC 6125). No list of public suffixes is
 * read: a name under any suffix, one the program has never heard of included,
 * is judged as any other.
 */
class Pattern
{
public:
    /**
     * Throws std::invalid_argument "invalid pattern" (a star past the first
     * label, or a second star), std::runtime_error "invalid pattern" (a star
     * with other characters in its label) or "wildcard over a top-level
     * domain" (a star over one label alone, "*.net") or "an address is no host
     * name", and what the host-name conversion throws.
     */
    explicit Pattern(const char *name);
    virtual ~Pattern() = default;

    /// On the host's UTF-8 form, ignoring ASCII letter case; an empty host matches nothing.
    bool match(const Dns::Hostname &hostname) const;
    std::string str() const;

private:
    /// A first label of "*" alone stands before the domain.
    bool _wildcard = false;
    std::string _domain;
};

/// Whether `text` is an IPv4 or IPv6 address as text: never a host name, neither to match nor to send as SNI.
bool addressText(const char *text);

} // namespace Norvander::OpenSSL

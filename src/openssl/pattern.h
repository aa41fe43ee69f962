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
 * for exactly one whole first label. A wildcard directly over a public suffix
 * is refused, and so are partial-label and repeated wildcards.
 */
class Pattern
{
public:
    /**
     * Throws std::runtime_error "wildcard in organizational name" or "invalid
     * pattern" (a star with other characters in its label), std::invalid_argument
     * "invalid pattern" (a misplaced or second star), and what the host-name and
     * organisational-domain conversions throw. Dotted names under no public
     * suffix are refused; single labels (the local host's name) are exact names.
     */
    explicit Pattern(const char *name);
    virtual ~Pattern() = default;

    /// On the host's UTF-8 form, ignoring ASCII letter case; an empty host matches nothing.
    bool match(const Dns::Hostname &hostname) const;
    std::string str() const;

private:
    std::string _wildcard;
    size_t _position = 0;
    std::string _domain;
};

} // namespace Norvander::OpenSSL

#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Mime
{

/// A domain in an Authentication-Results property: letters, digits, hyphens and at least one inner dot.
class AuthenticationDomainPart
{
public:
    /// Throws std::runtime_error "invalid domain part" for no dot, a dot at either end, or no bytes.
    AuthenticationDomainPart(const char *data, size_t size);
    virtual ~AuthenticationDomainPart() = default;

    std::string text;
    uint64_t size = 0;
};

} // namespace Norvander::Mime

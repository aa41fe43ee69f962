#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Mime
{

/// The "i=<instance>;" that opens an ARC-Authentication-Results value.
class ArcAuthenticationInstance
{
public:
    explicit ArcAuthenticationInstance(int32_t instance = 0) : instance(instance) {}
    /// Throws std::runtime_error when the first keyword is not "i", the "=" or ";" is missing, or the number is bad.
    ArcAuthenticationInstance(const char *data, size_t size);
    virtual ~ArcAuthenticationInstance() = default;

    /// The leading number of an instance text (an optional sign, digits; what follows them is ignored). Text
    /// without digits, or a number outside the 32-bit range, throws std::runtime_error "arc header contains
    /// invalid instance identifier": a crafted header never gets past a parser with a logic error.
    static int32_t number(const std::string &text);

    /// Bytes of the value taken, through the ";".
    uint64_t position = 0;
    int32_t instance = 0;
};

} // namespace Norvander::Mime

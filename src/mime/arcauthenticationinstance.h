#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/// The "i=<instance>;" that opens an ARC-Authentication-Results value.
class ArcAuthenticationInstance
{
public:
    explicit ArcAuthenticationInstance(int32_t instance = 0) : instance(instance) {}
    /**
     * Throws std::runtime_error when the first keyword is not "i" or the "=" or ";" is missing, and the standard
     * conversion errors (std::invalid_argument, std::out_of_range: logic errors) for a bad number.
     */
    ArcAuthenticationInstance(const char *data, size_t size);
    virtual ~ArcAuthenticationInstance() = default;

    /// Bytes of the value taken, through the ";".
    uint64_t position = 0;
    int32_t instance = 0;
};

} // namespace Norvander::Mime

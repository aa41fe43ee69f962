#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/// A run of decimal digits and its value; both 0 when the text does not start with a digit.
class Digit
{
public:
    /// A run outside the signed 32-bit range throws std::range_error (a std::runtime_error).
    Digit(const char *data, size_t size);
    virtual ~Digit() = default;

    int32_t value = 0;
    uint64_t size = 0;
};

} // namespace Norvander::Mime

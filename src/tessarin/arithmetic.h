#pragma once
#include <cstdint>
#include <limits>

namespace Tessarin::Internal::Arithmetic
{

// Template arithmetic on integers is 64-bit two's complement and never traps, so that no
// template text can stop the process: sums and products wrap, and the one quotient beyond
// the range (the smallest integer by -1) wraps to itself with the remainder 0.

inline int64_t plus(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) + uint64_t(b));
}

inline int64_t minus(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) - uint64_t(b));
}

inline int64_t multiply(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) * uint64_t(b));
}

/// `b` is not 0.
inline int64_t divide(int64_t a, int64_t b)
{
    return b == -1 ? minus(0, a) : a / b;
}

/// `b` is not 0; the result has the sign of `a`.
inline int64_t modulo(int64_t a, int64_t b)
{
    return b == -1 ? 0 : a % b;
}

} // namespace Tessarin::Internal::Arithmetic

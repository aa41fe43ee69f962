#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/// Unreadable bytes up to a delimiter; comments and quoted strings are taken whole, so delimiters inside them do not
/// count. Never throws: a broken comment or quoted string takes everything to the end.
class Mess
{
public:
    /// `delimiters` is a NUL-terminated set; a NUL byte in the data is junk like any other.
    Mess(const char *data, size_t size, const char *delimiters);
    virtual ~Mess() = default;

    uint64_t size = 0;
};

} // namespace Norvander::Mime

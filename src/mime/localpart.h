#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Mime
{

/// The part of an address before the at sign, unquoted, byte for byte otherwise (an encoded word stays as written).
class LocalPart
{
public:
    /// Throws std::runtime_error "empty local part" or "invalid local part" (also for bytes that are no UTF-8), or a
    /// token's error.
    LocalPart(const char *data, size_t size);
    LocalPart(const LocalPart &) = default;
    LocalPart(LocalPart &&) = default;
    LocalPart &operator=(const LocalPart &) = default;
    LocalPart &operator=(LocalPart &&) = default;
    virtual ~LocalPart() = default;

    std::string text;
    /// Bytes taken, white space and comments around the atoms included.
    uint64_t size = 0;
    /// The input held raw bytes of 0x80 and above.
    bool eightbit = false;
};

} // namespace Norvander::Mime

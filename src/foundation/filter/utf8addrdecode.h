#pragma once
#include "foundation/filter/filter.h"

#include <cstdint>

namespace Norvander::Filter
{

/// Turns "\x{HEX}" escapes of an address back into UTF-8; an escape left open at the end writes nothing.
class Utf8AddrDecode : public Filter
{
public:
    explicit Utf8AddrDecode(Result *next) : Filter(next) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

    /// Writes the code point as UTF-8 (nothing above U+10FFFF) and returns to plain text.
    size_t utf8dump();

private:
    int _state = 0;
    uint32_t _codepoint = 0;
};

} // namespace Norvander::Filter

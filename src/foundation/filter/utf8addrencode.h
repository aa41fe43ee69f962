#pragma once
#include "foundation/filter/filter.h"

#include <cstdint>

namespace Norvander::Filter
{

/**
 * Writes an address in the utf-8-addr-xtext form: every non-ASCII character, and
 * "+", "=", "\", controls, space and DEL, as "\x{HEX}". With `raw` (the peer takes
 * SMTPUTF8) multi-byte characters pass as UTF-8 (utf-8-addr-unitext). Broken
 * sequences become \x{FFFD}. A character cut at a piece's end waits for the next.
 */
class Utf8AddrEncode : public Filter
{
public:
    Utf8AddrEncode(Result *next, bool raw) : Filter(next), _raw(raw) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

    size_t expected() const;
    uint32_t codepoint() const;
    size_t handle(unsigned char byte);
    size_t encode(uint32_t codepoint);
    size_t reset(size_t count)
    {
        _buffered = 0;
        return count;
    }

private:
    bool _raw;
    unsigned char _buffer[4] = {};
    size_t _buffered = 0;
};

} // namespace Norvander::Filter

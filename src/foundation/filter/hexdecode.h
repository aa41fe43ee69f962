#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/// Value of one hex digit of the percent, raw-hex and xtext decoders; digits are not checked.
inline int hexDigit(char d)
{
    if (d >= '0' && d <= '9') return d - '0';
    return (d >= 'A' && d <= 'Z' ? d + ('a' - 'A') : d) - 87;
}

/// The byte of two digits, the low 8 bits of high * 16 + low; a digit out of range carries into the high one.
inline char hexByte(char first, char second)
{
    return static_cast<char>((hexDigit(first) * 16 + hexDigit(second)) & 0xFF);
}

/// Decodes percent-escapes; an escape may be split across pieces.
class HexDecode : public Filter
{
public:
    explicit HexDecode(Result *next) : Filter(next) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

protected:
    /// The work of both percent decoders; `plus` turns "+" into a space.
    size_t decode(const char *data, size_t size, bool stable, bool plus);

private:
    char _first = 0;
    int _state = 0;
};

} // namespace Norvander::Filter

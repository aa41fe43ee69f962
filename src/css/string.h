#pragma once
#include <cstddef>
#include <string>

namespace Norvander::CSS
{

/// The value of a STRING token: the quotes dropped and the backslash escapes decoded.
class String : public std::string
{
public:
    /**
     * A backslash before a byte that is no hex digit keeps that byte, whatever it is.
     * Otherwise up to six hex digits (and, after fewer than six, one blank) give one
     * byte, the low eight bits of their value, or nothing for zero.
     */
    String(const char *text, size_t length);

    /// Reads the digits of one hex escape.
    class Hex
    {
    public:
        /// Reads from `position` (the first digit) and leaves it after the escape.
        Hex(const char *&position, const char *end);

        unsigned value = 0;
    };
};

} // namespace Norvander::CSS

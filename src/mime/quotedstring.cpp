/*
 * Undoes the quoting in one pass from the opening quote to the first unescaped closing one, noting
 * bytes from 0x80 up on the way. Text after the closing quote is left to the caller, who finds its
 * start through `size`. Running out of input before that quote throws.
 */
#include "mime/quotedstring.h"

#include <cctype>
#include <stdexcept>

namespace Norvander::Mime
{

namespace
{
/// The line break of a fold at `i` (CR LF or a bare LF before a blank): its length, else 0.
size_t fold(const char *data, size_t size, size_t i)
{
    // Reads CR LF plus a space as 2 and LF plus a tab as 1; a bare CR, or a break at the very end,
    // gives 0.
    size_t end = i;
    if (data[end] == '\r') ++end;
    if (end == size || data[end] != '\n') return 0;
    ++end;
    return end < size && (data[end] == ' ' || data[end] == '\t') ? end - i : 0;
}
} // namespace

QuotedString::QuotedString(const char *data, size_t size, bool exact)
{
    if (size == 0 || data[0] != '"') return;
    for (size_t i = 1; i < size; ++i)
    {
        auto byte = static_cast<unsigned char>(data[i]);
        if (byte >= 0x80) eightbit = true;
        if (byte == '"')
        {
            // Counts both quotes and every escape, so it is a length in the input: "a\"b" takes 6
            // bytes but has a value of 3.
            this->size = i + 1;
            return;
        }
        if (byte == '\r' || byte == '\n')
        {
            if (!exact) continue; // a fold inside the string disappears
            size_t length = fold(data, size, i);
            if (length == 0) throw std::runtime_error("invalid quoted string (line break without a fold)");
            // The loop's own increment adds the last step, so the next byte read is the blank
            // after the break, which is kept.
            i += length - 1;
            continue;
        }
        if (byte == '\\')
        {
            // Stepping onto the escaped byte here keeps it from the tests above, so an escaped
            // quote does not end the string.
            if (++i == size)
                throw std::runtime_error("invalid quoted string (escaped character missing after backslash)");
            if (static_cast<unsigned char>(data[i]) >= 0x80) eightbit = true;
            value.push_back(data[i]);
        }
        else if (isspace(byte) && !exact)
            value.push_back(' ');
        else
            value.push_back(static_cast<char>(byte));
    }
    throw std::runtime_error("unfinished quoted string");
}

} // namespace Norvander::Mime

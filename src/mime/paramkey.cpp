/*
 * Reads a parameter name and its optional section suffix in one pass, and compares names without
 * regard to case. After a suffix, consumed rests on the "=". A plain name ends at the first byte
 * that cannot belong to it, and the caller checks for the "=" itself. A malformed suffix throws.
 */
#include "mime/paramkey.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <strings.h>

namespace Norvander::Mime
{

namespace
{
bool keyByte(char c, size_t position)
{
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte == 0 || iscntrl(byte) || byte == ' ' || byte == '\t') return false;
    if (c == '*') return position == 0;
    // strchr also matches the terminating zero, so a zero byte has to be refused before this
    // point.
    return strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

[[noreturn]] void fail(const char *message)
{
    throw std::runtime_error(message);
}
} // namespace

ParamKey::ParamKey(const char *data, size_t size) : name(data)
{
    size_t i = 0;
    while (i < size && keyByte(data[i], i))
        ++i;
    length = i;
    if (length == 0) fail("invalid parameter key");
    consumed = i;
    if (i == size || data[i] != '*') return;
    if (++i == size) fail("end of parameter key not found");
    if (data[i] == '=')
    {
        extended = true;
        consumed = i;
        return;
    }
    if (data[i] == '*') fail("section number if missing");
    if (!isdigit(static_cast<unsigned char>(data[i]))) fail("another asterisk expected");
    partial = true;
    for (; i < size && isdigit(static_cast<unsigned char>(data[i])); ++i)
    {
        uint64_t digit = static_cast<uint64_t>(data[i] - '0');
        // Tested before multiplying, so a section number too big for 64 bits throws instead of
        // wrapping to a smaller one.
        if (section > (std::numeric_limits<uint64_t>::max() - digit) / 10) fail("invalid parameter key");
        section = section * 10 + digit;
    }
    if (i == size) fail("end of parameter key not found");
    if (data[i] == '=')
    {
        consumed = i;
        return;
    }
    if (data[i] != '*') fail("another asterisk expected");
    extended = true;
    if (++i == size) fail("end of parameter key not found");
    if (data[i] == '*') fail("too many asterisks");
    if (data[i] != '=') fail("another asterisk expected");
    // For "title*1*=x", length is 5, section 1 and consumed 8.
    consumed = i;
}

bool ParamKey::equals(const char *other, size_t size) const
{
    return size == length && strncasecmp(name, other, size) == 0;
}

} // namespace Norvander::Mime

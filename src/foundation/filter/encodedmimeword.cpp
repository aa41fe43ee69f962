/*
 * Builds one encoded word entirely in the constructor: a fixed prefix, as many input bytes as the
 * remaining room allows, and the closing mark. Since it may stop early, consumed() tells where the
 * text for a following word begins.
 */
#include "foundation/filter/encodedmimeword.h"

#include "foundation/filter/mimehex.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Norvander::Filter
{

namespace
{

const char *tooSmall = "available space is too small for one word";

// Bytes of the character that `lead` starts, counting only what is left of the input.
size_t characterLength(unsigned char lead, size_t left)
{
    size_t length = 1;
    if (lead >= 0xC0 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0)
        length = 4;
    return std::min(length, left);
}

} // namespace

EncodedMimeWord::EncodedMimeWord(const char *data, size_t size, size_t space, const MimeHeaderEncoding &encoding)
    : _size(size)
{
    if (space < 13) throw std::runtime_error(tooSmall);
    _text.reserve(std::min(space, 12 + 3 * size));
    _text = "=?utf-8?q?";
    // The prefix takes 10 characters and the closing mark 2, so a space of 75 leaves 63 for the
    // text.
    size_t room = space - 12;
    const char *escaped = encoding.escaped();
    while (_consumed < size && room > 0)
    {
        char c = data[_consumed];
        auto byte = static_cast<unsigned char>(c);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f')
        {
            _text += '_';
            room -= 1;
        }
        else if (byte >= 0x21 && byte <= 0x7E && strchr(escaped, c) == nullptr)
        {
            _text += c;
            room -= 1;
        }
        else
        {
            // A lead byte must find room for its whole character, so the continuation bytes it
            // announces fit later: C3 A9 needs 6, and with 5 left the loop stops before C3.
            size_t needed = byte >= 0xC0 ? 3 * characterLength(byte, size - _consumed) : 3;
            if (needed > room) break;
            _text.append(MimeHex(c).data(), 3);
            room -= 3;
        }
        ++_consumed;
    }
    _text += "?=";
    if (_consumed == 0) throw std::runtime_error(tooSmall);
}

} // namespace Norvander::Filter

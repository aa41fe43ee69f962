#include "foundation/filter/utf8addrencode.h"

#include <cstdio>

namespace Norvander::Filter
{

namespace
{

size_t announced(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 0;
}

bool continuation(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

constexpr uint32_t replacementCharacter = 0xFFFD;

} // namespace

size_t Utf8AddrEncode::expected() const
{
    if (_buffered == 0) return 0;
    size_t length = announced(_buffer[0]);
    return length > _buffered ? length - _buffered : 0;
}

uint32_t Utf8AddrEncode::codepoint() const
{
    static const unsigned char leadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t value = _buffer[0] & leadMask[_buffered];
    for (size_t i = 1; i < _buffered; ++i)
        value = (value << 6) | (_buffer[i] & 0x3F);
    return value;
}

size_t Utf8AddrEncode::encode(uint32_t codepoint)
{
    char text[16];
    int length = snprintf(text, sizeof text, "\\x{%X}", codepoint);
    return next->append(text, static_cast<size_t>(length), false);
}

size_t Utf8AddrEncode::handle(unsigned char byte)
{
    if (_buffered > 0 && !continuation(byte)) return reset(encode(replacementCharacter));
    _buffer[_buffered++] = byte;
    if (expected() > 0) return 0;
    if (_raw && _buffered > 1) return reset(next->append(reinterpret_cast<const char *>(_buffer), _buffered, false));
    return reset(encode(codepoint()));
}

size_t Utf8AddrEncode::process(const char *data, size_t size, bool)
{
    size_t total = 0;
    for (size_t i = 0; i < size; ++i)
    {
        auto byte = static_cast<unsigned char>(data[i]);
        bool collecting = expected() > 0;
        if (!collecting && byte >= 0x21 && byte <= 0x7E && byte != '+' && byte != '=' && byte != '\\')
            total += next->append(static_cast<char>(byte));
        else if (collecting || byte < 0x80 || announced(byte) > 1)
            total += handle(byte); // escapes ASCII, collects and writes a character
        else
            total += encode(replacementCharacter); // a stray continuation byte or 0xF8 to 0xFF
    }
    return total;
}

} // namespace Norvander::Filter

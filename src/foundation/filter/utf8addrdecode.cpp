#include "foundation/filter/utf8addrdecode.h"

namespace Norvander::Filter
{

size_t Utf8AddrDecode::utf8dump()
{
    _state = 0;
    uint32_t c = _codepoint;
    size_t total = 0;
    auto put = [&](uint32_t byte) { total += next->append(static_cast<char>(byte)); };
    if (c <= 0x7F)
        put(c);
    else if (c <= 0x7FF)
    {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    }
    else if (c <= 0xFFFF)
    {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
    else if (c <= 0x10FFFF)
    {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
    return total;
}

size_t Utf8AddrDecode::process(const char *data, size_t size, bool)
{
    size_t total = 0;
    for (size_t i = 0; i < size; ++i)
    {
        char c = data[i];
        switch (_state)
        {
        case 0:
            if (c == '\\')
                _state = 1;
            else
                total += next->append(c);
            break;
        case 1:
            if (c == 'x')
                _state = 2;
            else
            {
                _state = 0;
                total += next->append(c);
            }
            break;
        case 2:
            if (c == '{')
            {
                _state = 3;
                _codepoint = 0;
            }
            else
            {
                _state = 0;
                total += next->append('x');
                total += next->append(c);
            }
            break;
        default:
            if (c == '}')
                total += utf8dump();
            else
            {
                uint32_t digit = 0;
                if (c >= '0' && c <= '9')
                    digit = static_cast<uint32_t>(c - '0');
                else if (c >= 'A' && c <= 'F')
                    digit = static_cast<uint32_t>(c - 'A' + 10);
                else if (c >= 'a' && c <= 'f')
                    digit = static_cast<uint32_t>(c - 'a' + 10);
                _codepoint = (_codepoint << 4) + digit;
            }
            break;
        }
    }
    return total;
}

} // namespace Norvander::Filter

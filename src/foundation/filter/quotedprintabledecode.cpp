#include "foundation/filter/quotedprintabledecode.h"

#include "foundation/filter/mimehex.h"

#include <cctype>

namespace Norvander::Filter
{

size_t QuotedPrintableDecode::process(const char *data, size_t size, bool stable)
{
    size_t total = 0;
    const char *end = data + size;
    const char *run = _state == Plain ? data : nullptr;
    auto pass = [&](const char *upto)
    {
        if (run != nullptr && upto > run) total += next->append(run, static_cast<size_t>(upto - run), stable);
        run = nullptr;
    };
    for (const char *p = data; p < end; ++p)
    {
        char c = *p;
        auto value = MimeHex::hexTable[static_cast<unsigned char>(c)];
        switch (_state)
        {
        case Plain:
            if (c != '=') continue;
            pass(p);
            _state = Equals;
            break;
        case Equals:
            if (c == '\n')
            {
                _state = Plain;
                run = p + 1;
            }
            else if (isspace(static_cast<unsigned char>(c)))
                _state = Space;
            else
            {
                _byte = static_cast<char>((value << 4) & 0xFF);
                _state = Digit;
            }
            break;
        case Digit:
        {
            char byte = static_cast<char>(_byte | value);
            total += next->append(&byte, 1, false);
            _state = Plain;
            run = p + 1;
            break;
        }
        case Space:
            if (c == '\n')
            {
                _state = Plain;
                run = p + 1;
            }
            else if (c == '=')
                _state = Equals;
            else if (!isspace(static_cast<unsigned char>(c)))
            {
                _state = Plain;
                run = p;
            }
            break;
        }
    }
    pass(end);
    return total;
}

} // namespace Norvander::Filter

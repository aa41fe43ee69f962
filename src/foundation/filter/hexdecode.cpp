/*
 * Decodes percent-escapes with a small state machine whose state and first digit survive between
 * calls, while plain text is forwarded in whole runs.
 */
#include "foundation/filter/hexdecode.h"

namespace Norvander::Filter
{

size_t HexDecode::process(const char *data, size_t size, bool stable)
{
    return decode(data, size, stable, false);
}

size_t HexDecode::decode(const char *data, size_t size, bool stable, bool plus)
{
    size_t total = 0;
    const char *end = data + size;
    const char *run = data;
    for (const char *p = data; p < end; ++p)
    {
        switch (_state)
        {
        case 0:
            if (*p == '%')
            {
                // The text before the escape goes out now, but `run` moves on only once the escape
                // is complete; this is why the append after the loop requires state 0.
                if (p > run) total += next->append(run, static_cast<size_t>(p - run), stable);
                _state = 1;
            }
            else if (plus && *p == '+')
            {
                if (p > run) total += next->append(run, static_cast<size_t>(p - run), stable);
                total += next->append(" ", 1, true);
                run = p + 1;
            }
            break;
        case 1:
            _first = *p;
            _state = 2;
            break;
        default:
        {
            // "%41" gives 4 * 16 + 1 = 65, the byte "A", even when it arrives as "%4" and "1".
            char byte = hexByte(_first, *p);
            total += next->append(&byte, 1, false);
            _state = 0;
            run = p + 1;
            break;
        }
        }
    }
    if (_state == 0 && end > run) total += next->append(run, static_cast<size_t>(end - run), stable);
    return total;
}

} // namespace Norvander::Filter

#include "foundation/filter/smtpdecode.h"

#include <cstring>

namespace Norvander::Filter
{

size_t SmtpDecode::process(const char *data, size_t size, bool stable)
{
    if (size == 0 || _state == Done) return 0;
    size_t total = 0;
    const char *p = data;
    const char *end = data + size;
    const char *run = data; // first byte not yet passed on
    while (p < end)
    {
        switch (_state)
        {
        case LineStart:
            if (*p == '.')
            {
                if (p > run) total += next->append(run, static_cast<size_t>(p - run), stable);
                run = ++p;
                _state = Dot;
            }
            else
                _state = Text;
            break;
        case Dot:
            if (*p == '\r')
            {
                run = ++p;
                _state = DotCR;
            }
            else if (*p == '\n' && _bareLf)
            {
                _state = Done;
                _ready(static_cast<size_t>(p + 1 - data));
                return total;
            }
            else
                _state = Text; // the dot is dropped, the byte is line text
            break;
        case DotCR:
            if (*p == '\n')
            {
                _state = Done;
                _ready(static_cast<size_t>(p + 1 - data));
                return total;
            }
            total += next->append("\r", 1, true);
            _state = Text;
            break;
        case Text:
        case TextCR:
            // Line after line in one loop: only a line that starts with a dot after
            // CR LF needs the state machine.
            for (;;)
            {
                auto *lf = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
                if (lf == nullptr)
                {
                    _state = end[-1] == '\r' ? TextCR : Text;
                    p = end;
                    break;
                }
                bool cr = _bareLf || (lf > p ? lf[-1] == '\r' : _state == TextCR);
                p = lf + 1;
                _state = Text;
                if (!cr) continue;
                if (p == end || *p == '.')
                {
                    _state = LineStart;
                    break;
                }
            }
            break;
        case Done:
            return total;
        }
    }
    if (end > run) total += next->append(run, static_cast<size_t>(end - run), stable);
    return total;
}

} // namespace Norvander::Filter

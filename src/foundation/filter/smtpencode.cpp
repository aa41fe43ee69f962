#include "foundation/filter/smtpencode.h"

#include <cstring>

namespace Norvander::Filter
{

SMTPEncode::~SMTPEncode()
{
    if (_crlf)
        next->append(".\r\n", 3, true);
    else
        next->append("\r\n.\r\n", 5, true);
}

size_t SMTPEncode::process(const char *data, size_t size, bool stable)
{
    if (size == 0) return 0;
    size_t total = 0;
    const char *run = data;
    const char *end = data + size;
    if (_lineStart && *data == '.')
    {
        next->append("..", 2, true);
        total += 1;
        run = data + 1;
    }
    const char *p = run;
    while (p < end)
    {
        auto *lf = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (lf == nullptr || lf + 1 >= end) break;
        p = lf + 1;
        if (*p != '.') continue;
        total += next->append(run, static_cast<size_t>(p + 1 - run), stable);
        next->append(".", 1, true);
        run = p = p + 1;
    }
    if (end > run) total += next->append(run, static_cast<size_t>(end - run), stable);
    _lineStart = end[-1] == '\n';
    _crlf = _lineStart && (size >= 2 ? end[-2] == '\r' : _lastCR);
    _lastCR = end[-1] == '\r';
    return total;
}

} // namespace Norvander::Filter

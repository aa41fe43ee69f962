#include "foundation/filter/quotedprintableencode.h"

#include "foundation/filter/mimehex.h"

namespace Norvander::Filter
{

QuotedPrintableEncode::QuotedPrintableEncode(Result *next)
    : Filter(&_converter), _worker(next), _converter(&_worker, "\n", 1, 1)
{
}

QuotedPrintableEncode::Worker::~Worker()
{
    // A chain destroyed without flush() still ends the data: whitespace at its end
    // would otherwise be taken for transport padding and removed.
    if (_trailingWhitespace) softBreak();
}

size_t QuotedPrintableEncode::Worker::softBreak()
{
    _column = 0;
    return next->append("=\r\n", 3, true);
}

size_t QuotedPrintableEncode::Worker::process(const char *data, size_t size, bool stable)
{
    size_t total = 0;
    const char *run = data;
    const char *end = data + size;
    auto pass = [&](const char *upto)
    {
        if (upto > run) total += next->append(run, static_cast<size_t>(upto - run), stable);
        run = upto;
    };
    for (const char *p = data; p < end; ++p)
    {
        char c = *p;
        if (c == '\n')
        {
            pass(p);
            run = p + 1;
            if (_trailingWhitespace) total += softBreak();
            total += next->append("\r\n", 2, true);
            _column = 0;
            _trailingWhitespace = false;
        }
        else if (isPrintable(c))
        {
            ++_column;
            _trailingWhitespace = c == ' ' || c == '\t';
            if (_column >= _maximum - 1)
            {
                pass(p + 1);
                total += softBreak();
            }
        }
        else
        {
            pass(p);
            run = p + 1;
            MimeHex escape(c);
            if (_column + 3 >= _maximum)
            {
                total += softBreak();
                total += next->append(escape.data(), 3, false);
                _column = 3;
            }
            else
            {
                total += next->append(escape.data(), 3, false);
                _column += 3;
                if (_column >= _maximum - 1) total += softBreak();
            }
            _trailingWhitespace = false;
        }
    }
    pass(end);
    return total;
}

size_t QuotedPrintableEncode::Worker::flush()
{
    size_t total = 0;
    if (_trailingWhitespace)
    {
        _trailingWhitespace = false;
        total += softBreak();
    }
    return total + next->flush();
}

} // namespace Norvander::Filter

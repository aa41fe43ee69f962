#include "foundation/filter/mimeheaderdecode.h"

#include "foundation/filter/mimeword.h"

namespace Norvander::Filter
{

namespace
{
const char *whitespace = " \r\n\t";
}

size_t MimeHeaderDecode::Decoder::process(const char *word, size_t size, bool stable)
{
    MimeWord parsed(word, size, stable);
    size_t total = 0;
    if (_count > 0 && !(_previousEncoded && parsed.encoded())) total += next->append(" ", 1, true);
    total += parsed.write(_charset.c_str(), next);
    _previousEncoded = parsed.encoded();
    ++_count;
    return total;
}

MimeHeaderDecode::MimeHeaderDecode(Result *next)
    : Filter(&_buffer), _decoder("utf-8", next), _strip(&_decoder, whitespace), _buffer(&_strip, whitespace)
{
}

} // namespace Norvander::Filter

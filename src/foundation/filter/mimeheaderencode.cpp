#include "foundation/filter/mimeheaderencode.h"

#include "foundation/filter/encodedmimeword.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Norvander::Filter
{

namespace
{
const char *whitespace = " \r\n\t";
// The longest encoded word that RFC 2047 allows.
constexpr size_t longestWord = 75;
} // namespace

MimeHeaderEncode::Encoder::Encoder(size_t used, size_t lineLength, const MimeHeaderEncoding &encoding, Result *next)
    : Filter(next), _lineLength(lineLength), _remaining(used < lineLength ? lineLength - used : 0), _encoding(encoding),
      _specials(encoding.specials())
{
}

bool MimeHeaderEncode::Encoder::printable(const char *data, size_t size) const
{
    for (size_t i = 0; i < size; ++i)
    {
        auto byte = static_cast<unsigned char>(data[i]);
        if (byte >= 0x80 || !isprint(byte) || strchr(_specials, data[i]) != nullptr) return false;
    }
    return true;
}

size_t MimeHeaderEncode::Encoder::nextline()
{
    _remaining = _lineLength - 1;
    _lineStart = true;
    return next->append("\r\n ", 3, true);
}

size_t MimeHeaderEncode::Encoder::flushBuffer()
{
    size_t total = 0;
    size_t offset = 0;
    bool widen = false;
    while (offset < _pending.size())
    {
        if (_remaining == 0) total += nextline();
        size_t space = widen ? longestWord : std::min(_lineStart ? _remaining : _remaining - 1, longestWord);
        try
        {
            EncodedMimeWord word(_pending.data() + offset, _pending.size() - offset, space, _encoding);
            if (!_lineStart)
            {
                total += next->append(" ", 1, true);
                --_remaining;
            }
            total += next->append(word.text().data(), word.text().size(), false);
            _remaining -= std::min(_remaining, word.text().size());
            _lineStart = false;
            offset += word.consumed();
            widen = false;
        }
        catch (const std::runtime_error &)
        {
            // A fresh continuation line that cannot hold one character (a line
            // length below the least one that works) gets one word of the longest
            // kind, so that the value is written instead of folded for ever.
            if (_lineStart && _remaining + 1 >= _lineLength)
                widen = true;
            else
                total += nextline();
        }
    }
    _pending.clear();
    return total;
}

size_t MimeHeaderEncode::Encoder::process(const char *word, size_t size, bool stable)
{
    bool plain = size + 1 <= _lineLength && printable(word, size) && !(size >= 2 && word[0] == '=' && word[1] == '?');
    if (!plain)
    {
        if (!_pending.empty()) _pending += ' ';
        _pending.append(word, size);
        return 0;
    }
    size_t total = flushBuffer();
    if (_lineStart)
        _remaining -= std::min(_remaining, size);
    else if (_remaining < size + 1)
    {
        total += nextline();
        _remaining -= std::min(_remaining, size);
    }
    else
    {
        total += next->append(" ", 1, true);
        _remaining -= size + 1;
    }
    total += next->append(word, size, stable);
    _lineStart = false;
    return total;
}

size_t MimeHeaderEncode::Encoder::flush()
{
    size_t total = flushBuffer();
    return total + next->flush();
}

MimeHeaderEncode::MimeHeaderEncode(size_t used, size_t lineLength, const MimeHeaderEncoding &encoding, Result *next)
    : Filter(&_buffer), _encoder(used, lineLength, encoding, next), _strip(&_encoder, whitespace),
      _buffer(&_strip, whitespace)
{
}

} // namespace Norvander::Filter

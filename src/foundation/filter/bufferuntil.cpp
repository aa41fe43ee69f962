/*
 * Splits the stream at delimiters, sending finished words on and keeping the unfinished tail in
 * _buffer, with its size in _held, for the next process(), flush() or the destructor.
 */
#include "foundation/filter/bufferuntil.h"

namespace Norvander::Filter
{

BufferUntil::~BufferUntil()
{
    if (!_buffer.empty()) next->append(_buffer.data(), _buffer.size(), false);
    next->flush();
}

size_t BufferUntil::process(const char *data, size_t size, bool stable)
{
    if (size == 0) return 0;
    size_t total = 0;
    const char *run = data;
    const char *end = data + size;
    for (const char *p = data; p < end; ++p)
    {
        if (!delimiter(*p)) continue;
        // A word begun in an earlier piece is completed first: "ab" followed by "c d" passes
        // "abc", resets the held size to {1, 1}, then holds "d", which makes it 2 bytes. A word
        // lying wholly in this piece is passed without copying.
        if (!_buffer.empty())
        {
            _buffer.append(run, p);
            total += next->append(_buffer.data(), _buffer.size(), false);
            _buffer.clear();
            _held = BufferSize(1, 1);
        }
        else
            total += next->append(run, static_cast<size_t>(p - run), stable);
        run = p + 1;
    }
    if (run < end)
    {
        _buffer.append(run, end);
        _held.bytes += static_cast<size_t>(end - run);
        for (const char *p = run; p < end; ++p)
            if (startsCharacter(*p)) ++_held.characters;
    }
    return total;
}

size_t BufferUntil::flush()
{
    if (_buffer.empty()) return next->flush();
    size_t total = next->append(_buffer.data(), _buffer.size(), false);
    total += next->flush();
    _buffer.clear();
    _held = BufferSize(1, 1);
    return total;
}

} // namespace Norvander::Filter

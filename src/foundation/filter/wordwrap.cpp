#include "foundation/filter/wordwrap.h"

#include <algorithm>
#include <cctype>

namespace Norvander::Filter
{

namespace
{
const char *whitespace = " \r\n\t";
}

size_t WordWrap::Encoder::process(const char *data, size_t size, bool stable)
{
    size_t characters = 0;
    for (size_t i = 0; i < size; ++i)
        if (startsCharacter(data[i])) ++characters;
    size_t total = 0;
    if (_first && _position.characters + characters <= _limit.characters)
    {
    }
    else if (!_first && _position.characters + 1 + characters <= _limit.characters)
    {
        total += next->append(" ", 1, true);
        ++_position.bytes;
        ++_position.characters;
    }
    else
    {
        total += next->append("\r\n ", 3, true);
        _position = BufferSize(1, 1);
    }
    total += next->append(data, size, stable);
    _position.bytes += size;
    _position.characters += characters;
    _first = false;
    return total;
}

WordWrap::WordWrap(LineLength *target, const BufferSize &limit)
    : LineLength(&_buffer), _encoder(target, limit), _strip(&_encoder, whitespace), _buffer(&_strip, whitespace)
{
}

BufferSize WordWrap::size() const
{
    const BufferSize &position = _encoder.position();
    BufferSize held = _buffer.held();
    const std::string &buffer = _buffer.buffer();
    // After a separator nothing may be held but the separator's own count: without a word the line stays where it is.
    size_t limit = std::min(held.bytes, buffer.size());
    size_t skipped = 0;
    while (skipped < limit && isspace(static_cast<unsigned char>(buffer[skipped])))
        ++skipped;
    if (skipped == limit) return position;
    held.bytes -= skipped;
    held.characters -= std::min(held.characters, skipped);
    if (position.characters + held.characters < _encoder.limit().characters)
        return {position.bytes + held.bytes + 1, position.characters + held.characters + 1};
    return {held.bytes + 1, held.characters + 1};
}

} // namespace Norvander::Filter

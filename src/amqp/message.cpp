/*
 * Assembles a body from the pieces given to append(), measured against the size set before by
 * setBodySize(). Only the malloc buffer is owned and freed here; a body referenced in place
 * belongs to the caller.
 */
#include "amqp/message.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace AMQP
{

Message::~Message()
{
    std::free(_allocated);
}

void Message::setBodySize(uint64_t size)
{
    if (size > std::numeric_limits<size_t>::max()) throw std::runtime_error("message is too big for this system");
    _bodySize = size;
    // a content header starts the body again: a buffer begun for an earlier one has another size
    std::free(_allocated);
    // A null pointer makes the next append() treat its data as the first piece.
    _allocated = nullptr;
    _body = nullptr;
    _filled = 0;
}

bool Message::append(const char *data, uint64_t size)
{
    if (_allocated != nullptr)
    {
        // Octets beyond the announced size are dropped: with size 10 and 8 filled, a piece of 5
        // adds 2.
        uint64_t copy = std::min(size, _bodySize - _filled);
        std::memcpy(_allocated + _filled, data, copy);
        _filled += copy;
    }
    else if (size < _bodySize)
    {
        _allocated = static_cast<char *>(std::malloc(_bodySize));
        if (_allocated == nullptr) throw std::bad_alloc();
        _body = _allocated;
        std::memcpy(_allocated, data, size);
        _filled = size;
    }
    else
    {
        // Nothing is copied, so data must stay valid as long as the body is used.
        _body = data;
        _filled = _bodySize;
    }
    return _filled >= _bodySize;
}

} // namespace AMQP

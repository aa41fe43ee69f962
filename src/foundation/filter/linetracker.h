#pragma once
#include "foundation/filter/linelength.h"

namespace Norvander::Filter
{

/// Passes bytes unchanged and tracks the line position; CR, LF and NUL put it at {1, 1}.
class LineTracker : public LineLength
{
public:
    LineTracker(Result *next, const BufferSize &start) : LineLength(next), _position(start) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override
    {
        for (const char *p = data, *end = data + size; p < end; ++p)
        {
            if (*p == '\r' || *p == '\n' || *p == '\0')
                _position = BufferSize(1, 1);
            else
            {
                ++_position.bytes;
                if (startsCharacter(*p)) ++_position.characters;
            }
        }
        return next->append(data, size, stable);
    }

    BufferSize size() const override { return _position; }

private:
    BufferSize _position;
};

} // namespace Norvander::Filter

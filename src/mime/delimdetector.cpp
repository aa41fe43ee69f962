#include "mime/delimdetector.h"

#include <cctype>

namespace Norvander::Mime
{

uint64_t DelimDetector::parse(const char *data, size_t size)
{
    bool expect = true;
    size_t position = 0;
    while (position < size)
    {
        char c = data[position];
        if (c == delimiter || isspace(static_cast<unsigned char>(c)))
        {
            if (c == delimiter) expect = true;
            ++position;
            continue;
        }
        if (!expect) break;
        size_t taken = callback(data + position, size - position);
        if (taken == 0) break;
        // A callback that claims more than was left must not walk us past the end.
        position += taken < size - position ? taken : size - position;
        expect = false;
    }
    total += position;
    return position;
}

} // namespace Norvander::Mime

#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace Norvander::Mime
{

/// The empty line that ends a header block; `size` counts its bytes through the LF (0 at the end of the text).
class EmptyLine : public std::runtime_error
{
public:
    EmptyLine(const char *data, uint64_t size) : std::runtime_error("Empty line"), data(data), size(size) {}

    const char *data;
    uint64_t size;

    /// Whether the text starts with that line; `length` is then set to its size. Header parsing meets one per
    /// message and asks first: a throw per message is a cost on the delivery path.
    static bool starts(const char *text, size_t size, uint64_t &length)
    {
        if (size == 0 || text == nullptr || text[0] == '\0')
            length = 0;
        else if (text[0] == '\n')
            length = 1;
        else if (size >= 2 && text[0] == '\r' && text[1] == '\n')
            length = 2;
        else
            return false;
        return true;
    }
};

} // namespace Norvander::Mime

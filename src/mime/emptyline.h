#pragma once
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
};

} // namespace Norvander::Mime

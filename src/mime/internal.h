#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/// Text that is already decoded UTF-8 and must not be parsed as header syntax.
class Internal
{
public:
    Internal(const char *data, size_t size) : data(data), size(size) {}
    virtual ~Internal() = default;

    const char *data;
    uint64_t size;
};

} // namespace Norvander::Mime

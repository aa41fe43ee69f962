#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/// One parenthesised comment, nesting and backslash escapes included; size 0 when the text does not start with "(".
class Comment
{
public:
    /// Throws std::runtime_error for an unfinished comment or a final backslash.
    Comment(const char *data, size_t size);
    virtual ~Comment() = default;

    uint64_t size = 0;
};

} // namespace Norvander::Mime

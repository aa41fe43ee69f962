#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/// A run of white space, and of comments when they are allowed.
class Whitespace
{
public:
    /// With `comments`, a bad comment throws its std::runtime_error.
    Whitespace(const char *data, size_t size, bool comments);
    virtual ~Whitespace() = default;

    uint64_t size = 0;
};

} // namespace Norvander::Mime

#pragma once
#include <cstddef>
#include <cstdint>

namespace Tessarin
{

/// What to compile: template text, or the file name of a precompiled template library.
class Source
{
public:
    /// 1 selects the first template syntax, every other value the second.
    explicit Source(int64_t version) : version(version) {}
    virtual ~Source() = default;

    /// For a library source the file name of the library.
    virtual const char *name() const = 0;
    virtual bool library() const { return false; }
    /// The template text, not necessarily ending in a NUL byte.
    virtual const char *data() const = 0;
    virtual size_t size() const = 0;

    int64_t version;
};

} // namespace Tessarin

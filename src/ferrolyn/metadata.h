#pragma once
#include <cstdint>

namespace Ferrolyn
{

/// The number of splits of a record file: those whose header can be read, up to the first that cannot.
class Metadata
{
public:
    /// OpenError when path cannot be opened; EofError or HeaderError when not even the first header can be read.
    explicit Metadata(const char *path);
    virtual ~Metadata() = default;

    uint64_t splits() const { return _splits; }

private:
    uint64_t _splits = 0;
};

} // namespace Ferrolyn

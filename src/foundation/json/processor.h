#pragma once
#include <cstddef>

namespace Norvander::JSON
{

/// Receives serialised text piece by piece from Value::dumpto, on the calling thread.
class Processor
{
public:
    virtual ~Processor() = default;
    /// One piece; valid only during the call. The results are summed by dumpto.
    virtual size_t process(const char *data, size_t size) = 0;
};

} // namespace Norvander::JSON

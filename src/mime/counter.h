#pragma once
#include "foundation/filter/filter.h"

#include <cstdint>

namespace Norvander::Mime
{

/// Adds up what the result behind it accepts, trailers that filters write from their destructors included.
class Counter : public Filter::Filter
{
public:
    using Filter::Filter;
    using Filter::process;
    size_t process(const char *data, size_t size, bool persistent) override
    {
        size_t taken = next->append(data, size, persistent);
        total += taken;
        return taken;
    }

    uint64_t total = 0;
};

} // namespace Norvander::Mime

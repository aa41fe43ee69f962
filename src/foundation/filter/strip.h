#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/// Removes every byte of a set (and every zero byte).
class Strip : public Filter
{
public:
    /// `set` is not copied and must outlive the filter.
    Strip(Result *next, const char *set) : Filter(next), _set(set) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    const char *_set;
};

} // namespace Norvander::Filter

#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/// Puts the escape byte before each byte of the set (and before a zero byte).
class Escape : public Filter
{
public:
    /// `set` is not copied and must outlive the filter.
    Escape(Result *next, const char *set, char escape) : Filter(next), _set(set), _escape(escape) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    const char *_set;
    char _escape;
};

} // namespace Norvander::Filter

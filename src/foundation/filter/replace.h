#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/// Replaces every occurrence of a pattern; a partial match at a piece's end is held until it is decided.
class Replace : public Filter
{
public:
    /// Both strings are not copied and must outlive the filter.
    Replace(Result *next, const char *pattern, const char *replacement)
        : Filter(next), _pattern(pattern), _length(strlen(pattern)), _replacement(replacement)
    {
    }
    ~Replace() override;

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    const char *_pattern;
    size_t _length;
    const char *_replacement;
    size_t _matched = 0;
};

} // namespace Norvander::Filter

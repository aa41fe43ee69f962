#pragma once
#include "foundation/filter/filter.h"

#include <vector>

namespace Norvander::Filter
{

/// Replaces every occurrence of a pattern, left to right without overlap; a partial match at a piece's end is
/// held until it is decided, so the output does not depend on how the input is cut.
class Replace : public Filter
{
public:
    /// Both strings are not copied and must outlive the filter.
    Replace(Result *next, const char *pattern, const char *replacement);
    ~Replace() override;

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    const char *_pattern;
    size_t _length;
    const char *_replacement;
    size_t _replacementLength;
    /// For a match of i bytes that fails, the longest match that its end still forms (the pattern's border).
    std::vector<size_t> _fallback;
    size_t _matched = 0;
};

} // namespace Norvander::Filter

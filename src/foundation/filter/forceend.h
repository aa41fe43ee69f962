#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/**
 * Passes everything unchanged; when destroyed, completes the terminator unless the
 * stream already ends with it (an empty stream gets the whole terminator).
 */
class ForceEnd : public Filter
{
public:
    /// `terminator` is not copied and must outlive the filter.
    ForceEnd(Result *next, const char *terminator, size_t length)
        : Filter(next), _terminator(terminator), _length(length)
    {
    }
    ~ForceEnd() override;

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    const char *_terminator;
    size_t _length;
    size_t _matched = 0;
};

} // namespace Norvander::Filter

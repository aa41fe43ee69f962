#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/// Passes everything unchanged and appends the trailer when destroyed, even to an empty stream.
class Append : public Filter
{
public:
    /// `trailer` is not copied and must outlive the filter.
    Append(Result *next, const char *trailer, size_t length) : Filter(next), _trailer(trailer), _length(length) {}
    ~Append() override { next->append(_trailer, _length, true); }

private:
    const char *_trailer;
    size_t _length;
};

} // namespace Norvander::Filter

#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/// A filter that knows the position on the current output line.
class LineLength : public Filter
{
public:
    using Filter::Filter;

    virtual BufferSize size() const = 0;
};

} // namespace Norvander::Filter

#pragma once
#include "foundation/filter/filter.h"

#include <ostream>

namespace Norvander::Filter
{

/// Writes the output to a stream it does not own; stream errors are ignored.
class Stream : public Result
{
public:
    explicit Stream(std::ostream *target) : _target(target) {}

    using Result::append;
    size_t append(const char *data, size_t size, bool stable) override;
    size_t flush() override;

private:
    std::ostream *_target;
};

} // namespace Norvander::Filter

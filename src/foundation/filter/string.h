#pragma once
#include "foundation/filter/filter.h"

#include <string>

namespace Norvander::Filter
{

/// Collects the output in a string it does not own.
class String : public Result
{
public:
    explicit String(std::string *target) : _target(target) {}

    using Result::append;
    size_t append(const char *data, size_t size, bool) override
    {
        _target->append(data, size);
        return size;
    }

private:
    std::string *_target;
};

} // namespace Norvander::Filter

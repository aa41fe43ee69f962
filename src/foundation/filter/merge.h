#pragma once
#include "foundation/filter/filter.h"

#include <string>
#include <utility>

namespace Norvander::Filter
{

/// Replaces every run of bytes from a set with one replacement, also across calls.
class Merge : public Filter
{
public:
    Merge(Result *next, std::string set, std::string replacement)
        : Filter(next), _set(std::move(set)), _replacement(std::move(replacement))
    {
    }

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    std::string _set;
    std::string _replacement;
    bool _inRun = false;
};

} // namespace Norvander::Filter

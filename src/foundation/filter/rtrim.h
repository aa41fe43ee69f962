#pragma once
#include "foundation/filter/filter.h"

#include <string>
#include <utility>

namespace Norvander::Filter
{

/// Drops the bytes of a set at the very end of the stream; what is held at destruction is dropped.
class Rtrim : public Filter
{
public:
    Rtrim(Result *next, std::string set) : Filter(next), _set(std::move(set)) {}

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    std::string _set;
    std::string _tail;
};

} // namespace Norvander::Filter

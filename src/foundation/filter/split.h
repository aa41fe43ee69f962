#pragma once
#include "foundation/filter/filter.h"

#include <string>
#include <utility>

namespace Norvander::Filter
{

/// Inserts the separator after every `interval` bytes, never after the last byte of the stream.
class Split : public Filter
{
public:
    Split(Result *next, size_t interval, std::string separator)
        : Filter(next), _interval(interval), _separator(std::move(separator))
    {
    }

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;

private:
    size_t _interval;
    std::string _separator;
    size_t _position = 0;
};

} // namespace Norvander::Filter

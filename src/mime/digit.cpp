#include "mime/digit.h"

#include <limits>
#include <stdexcept>

namespace Norvander::Mime
{

Digit::Digit(const char *data, size_t size)
{
    int64_t number = 0;
    while (this->size < size && data[this->size] >= '0' && data[this->size] <= '9')
    {
        // Parsers at the network edge catch std::runtime_error only, so the overflow is a range_error, not the
        // out_of_range (a logic_error) that the string conversions throw.
        number = number * 10 + (data[this->size] - '0');
        if (number > std::numeric_limits<int32_t>::max()) throw std::range_error("stoi");
        ++this->size;
    }
    value = static_cast<int32_t>(number);
}

} // namespace Norvander::Mime

/*
 * Turns a size text into a byte count and a byte count into a short text. For example, "1.5 gb" is
 * read as 1.5 times 1073741824, giving 1610612736 bytes, which prints as "1GB" because the shift
 * drops the fraction.
 */
#include "foundation/toolbox/datasize.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <strings.h>

namespace Norvander::Toolbox
{

DataSize::DataSize(const char *text)
{
    if (text == nullptr) return;
    std::istringstream stream(text);
    float number = 0.0f;
    if (!(stream >> number)) return;
    std::string unit;
    stream >> unit;
    if (strcasecmp(unit.c_str(), "kb") == 0)
        number *= 1024.0f;
    else if (strcasecmp(unit.c_str(), "mb") == 0)
        number *= 1048576.0f;
    else if (strcasecmp(unit.c_str(), "gb") == 0)
        number *= 1073741824.0f;
    else if (strcasecmp(unit.c_str(), "tb") == 0)
        number *= 1099511627776.0f;
    // A float outside the range of the count has no defined conversion; clamp instead.
    if (!(number > 0.0f)) return;
    // The bound is 2 to the 64th, the first float too large for the count; the largest float below
    // it still converts.
    if (number >= 18446744073709551616.0f)
        _bytes = std::numeric_limits<uint64_t>::max();
    else
        _bytes = static_cast<uint64_t>(number);
}

std::string DataSize::humanReadable(int) const
{
    // The comparisons are strict, so exactly 1024 stays "1024B" and 1025 becomes "1KB".
    if (_bytes > (uint64_t(1) << 40)) return std::to_string(_bytes >> 40) + "TB";
    if (_bytes > (uint64_t(1) << 30)) return std::to_string(_bytes >> 30) + "GB";
    if (_bytes > (uint64_t(1) << 20)) return std::to_string(_bytes >> 20) + "MB";
    if (_bytes > (uint64_t(1) << 10)) return std::to_string(_bytes >> 10) + "KB";
    return std::to_string(_bytes) + "B";
}

} // namespace Norvander::Toolbox

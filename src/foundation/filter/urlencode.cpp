#include "foundation/filter/urlencode.h"

#include "foundation/filter/encoderuns.h"

#include <cctype>

namespace Norvander::Filter
{

size_t UrlEncode::process(const char *data, size_t size, bool stable)
{
    return Detail::encodeRuns(
        data, size, stable, next,
        [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~'; },
        [this](char c) { return c == ' ' ? next->append("+", 1, true) : Detail::percent(next, _hex, c); });
}

} // namespace Norvander::Filter

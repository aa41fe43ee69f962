/*
 * Sends printable, unreserved bytes on in runs and replaces each other byte by three characters; a
 * "/" in the reserved set becomes "%2f".
 */
#include "foundation/filter/hexencode.h"

#include "foundation/filter/encoderuns.h"

#include <cctype>

namespace Norvander::Filter
{

bool HexEncode::allowed(char c) const
{
    // isprint() needs a value in the range of unsigned char, and its answer follows the current C
    // locale.
    if (!isprint(static_cast<unsigned char>(c))) return false;
    return _reserved == nullptr || strchr(_reserved, c) == nullptr;
}

size_t HexEncode::process(const char *data, size_t size, bool stable)
{
    return Detail::encodeRuns(
        data, size, stable, next, [this](char c) { return allowed(c); },
        [this](char c) { return Detail::percent(next, _hex, c); });
}

} // namespace Norvander::Filter

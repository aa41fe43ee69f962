/*
 * Looks members up by their exact bytes, reading the clock at each lookup, so two lookups of "now"
 * can differ.
 */
#include "tessarin/state.h"

#include <cstring>
#include <ctime>

namespace Tessarin
{

VariantValue State::member(const char *name, size_t size) const
{
    if (size == 3 && name != nullptr && std::memcmp(name, "now", 3) == 0) return VariantValue(int64_t(time(nullptr)));
    return VariantValue();
}

} // namespace Tessarin

#include "foundation/json/function.h"

namespace Norvander::JSON::function
{

void array_add_idx(fjson_object *array, int index, fjson_object *value)
{
    if (index < 0)
    {
        put(value);
        return;
    }
    auto at = static_cast<size_t>(index);
    // Each put_idx drops the reference of the slot it overwrites, which by then
    // is also held one slot higher, so every element keeps exactly one reference.
    for (size_t i = array_length(array); i > at; --i)
        array_put_idx(array, i, get(array_get_idx(array, i - 1)));
    array_put_idx(array, at, value);
}

} // namespace Norvander::JSON::function

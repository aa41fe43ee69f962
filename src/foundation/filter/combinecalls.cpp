/*
 * Holds one stable piece as pointer and length without copying it, so its memory must stay valid
 * until flush().
 */
#include "foundation/filter/combinecalls.h"

namespace Norvander::Filter
{

size_t CombineCalls::process(const char *data, size_t size, bool stable)
{
    if (stable)
    {
        // With 3 bytes pending at p, a piece at p + 3 only extends the length.
        if (_pending != nullptr && data == _pending + _length)
        {
            _length += size;
            return 0;
        }
        size_t passed = flush();
        _pending = data;
        _length = size;
        return passed;
    }
    // The pending piece goes first to keep the stream in order.
    size_t passed = flush();
    return passed + next->append(data, size, false);
}

size_t CombineCalls::flush()
{
    if (_pending == nullptr) return 0;
    const char *pending = _pending;
    _pending = nullptr;
    return next->append(pending, _length, true);
}

} // namespace Norvander::Filter

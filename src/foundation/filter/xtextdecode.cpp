#include "foundation/filter/xtextdecode.h"

namespace Norvander::Filter
{

size_t XtextDecode::process(const char *data, size_t size, bool stable)
{
    if (data == nullptr || size == 0) return 0;
    size_t total = 0;
    const char *p = data;
    const char *end = data + size;
    // Feeds the digits of the current escape, as far as this piece has them.
    auto digits = [&]()
    {
        size_t missing = _hex.pending() ? 1 : 2;
        size_t taken = std::min(missing, static_cast<size_t>(end - p));
        total += _hex.process(p, taken, false);
        p += taken;
        _pending = taken < missing ? 1 : 0;
    };
    if (_pending) digits();
    while (p < end)
    {
        auto *plus = static_cast<const char *>(memchr(p, '+', static_cast<size_t>(end - p)));
        if (plus == nullptr) break;
        if (plus > p) total += next->append(p, static_cast<size_t>(plus - p), stable);
        p = plus + 1;
        digits();
    }
    if (end > p) total += next->append(p, static_cast<size_t>(end - p), stable);
    return total;
}

} // namespace Norvander::Filter

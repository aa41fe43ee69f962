#pragma once
#include "foundation/filter/filter.h"

namespace Norvander::Filter
{

/**
 * Joins stable pieces that lie back to back in memory into one call. flush()
 * passes the pending piece on but stops the flush here: the next sink's flush()
 * is not called.
 */
class CombineCalls : public Filter
{
public:
    explicit CombineCalls(Result *next) : Filter(next) {}
    ~CombineCalls() override { flush(); }

    using Filter::process;
    size_t process(const char *data, size_t size, bool stable) override;
    size_t flush() override;

private:
    const char *_pending = nullptr;
    size_t _length = 0;
};

} // namespace Norvander::Filter

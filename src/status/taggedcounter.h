#pragma once
#include "status/base/tag.h"
#include "status/counter.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace Norvander::Event
{
class Loop;
}

namespace Status
{

class Tags;

/**
 * A per-second ring for all messages plus one ring per message tag, made on the
 * tag's first count. The delivery-state objects raise them as things happen; a
 * snapshot reads one second of them when a monitor needs it. A tag ring lives
 * until `cleanup` finds that its tag counted nothing for a whole window.
 * Main loop only.
 */
template <unsigned long N> class TaggedCounter
{
public:
    explicit TaggedCounter(Norvander::Event::Loop *loop);
    virtual ~TaggedCounter() = default;

    /// Adds `value` once to the ring for all messages and once to the ring of every tag, in list order.
    void increment(const Tags &tags, unsigned long value);
    /// Calls `callback` for every tag ring, in map order, with its count of `second` (also 0);
    /// returns the count of the ring for all messages.
    unsigned long operator()(long second, const std::function<void(const Tag &, unsigned long)> &callback) const;
    /// One tag's count of `second`; 0 for a tag without a ring.
    unsigned long operator()(const Tag &tag, long second) const;
    /// Drops the tag rings whose window has become empty (all of them when the ring for all messages has).
    void cleanup();

    /// The window's total for all messages as of its last advance.
    uint64_t total() const { return _all.total(); }

private:
    Norvander::Event::Loop *_loop;
    Counter<N> _all;
    std::unordered_map<Tag, Counter<N>> _tags;
};

} // namespace Status

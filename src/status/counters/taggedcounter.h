#pragma once
#include "status/base/tag.h"
#include "status/base/tags.h"
#include "status/counters/counter.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace Norvander::Event
{
class Loop;
}

namespace Status
{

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
    /// Calls `callback` for every tag that has a ring, in map order, each ring and then the ring for all messages
    /// brought up to the current second as they are read.
    void operator()(const std::function<void(const Tag &)> &callback) const;
    /// Drops the tag rings whose window has become empty (all of them when the ring for all messages has).
    void cleanup();

    /// The window's total for all messages as of its last advance.
    uint64_t total() const { return _all.total(); }
    /// The ring for all messages.
    const Counter<N> &all() const { return _all; }
    /// How many tags have a ring.
    size_t tags() const { return _tags.size(); }

private:
    Norvander::Event::Loop *_loop;
    Counter<N> _all;
    std::unordered_map<Tag, Counter<N>> _tags;
};

template <unsigned long N> TaggedCounter<N>::TaggedCounter(Norvander::Event::Loop *loop) : _loop(loop), _all(loop) {}

template <unsigned long N> void TaggedCounter<N>::increment(const Tags &tags, unsigned long value)
{
    // One reading of the clock for every ring: all of them count the same second.
    int64_t now = _all.second();
    _all.add(value, now);
    for (const Tag &tag : tags)
        _tags.try_emplace(tag, _loop).first->second.add(value, now);
}

template <unsigned long N>
unsigned long TaggedCounter<N>::operator()(long second,
                                           const std::function<void(const Tag &, unsigned long)> &callback) const
{
    for (const auto &[tag, counter] : _tags)
        callback(tag, counter.read(second));
    return _all.read(second);
}

template <unsigned long N> unsigned long TaggedCounter<N>::operator()(const Tag &tag, long second) const
{
    auto found = _tags.find(tag);
    return found == _tags.end() ? 0 : found->second.read(second);
}

template <unsigned long N> void TaggedCounter<N>::operator()(const std::function<void(const Tag &)> &callback) const
{
    for (const auto &[tag, counter] : _tags)
    {
        counter.advance();
        callback(tag);
    }
    _all.advance();
}

template <unsigned long N> void TaggedCounter<N>::cleanup()
{
    _all.advance();
    // A tag ring counts only what the ring for all messages counts too, so all of them are empty now.
    if (_all.total() == 0) return _tags.clear();
    std::erase_if(_tags,
                  [](const auto &entry)
                  {
                      entry.second.advance();
                      return entry.second.total() == 0;
                  });
}

} // namespace Status

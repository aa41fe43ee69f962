#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

namespace AMQP
{
class Channel;
}

namespace RabbitMQ
{

/**
 * The deliveries of one consuming channel that the broker still counts as unacknowledged, in the order of their
 * tags, and how each was settled here. The broker's per-frame work, not the per-message work, is most of what an
 * acknowledgement costs it, so the acknowledgements go out as few frames as the order of settlement allows: one
 * acknowledgement with "multiple" covers the settled deliveries from the oldest one the broker holds up to the
 * last of them before the first that is still open, since that flag covers every older delivery of the channel.
 *
 * A delivery settled behind an open one waits for it, but not long: each one held costs a place of the prefetch
 * window and, should the program die, a delivery again. When more than `hold` wait, or the first of them has
 * waited `linger` seconds, they go out one by one. A rejection always goes out at once, before any acknowledgement
 * that could cover it: covered, it would be acknowledged instead, and the message lost.
 *
 * Consumer thread only; the channel is not owned.
 */
class Settlements
{
public:
    /// How long a settled delivery waits behind an open one at most, seconds.
    static constexpr double linger = 0.02;

    explicit Settlements(AMQP::Channel *channel) : _channel(channel) {}

    /// A delivery is the program's now; tags grow along a channel.
    void delivered(uint64_t tag);
    // Each of the three is false, and does nothing, for a tag that is unknown here or settled already.
    /// The delivery was done with at `now`: acknowledged at the next `send`.
    bool ack(uint64_t tag, double now);
    /// The delivery goes back to the queue, at once.
    bool reject(uint64_t tag);
    /**
     * The delivery stays unacknowledged until the channel closes. From then on no acknowledgement that could cover
     * it carries "multiple": the deliveries settled after it go out one by one.
     */
    bool keep(uint64_t tag);
    /**
     * What was acknowledged since the last call goes out (at most `hold` waiting behind an open delivery); the
     * time at which what still waits must go, 0 when nothing waits.
     */
    double send(double now, size_t hold);
    /// Everything settled goes out, whatever waits behind an open delivery.
    void flush() { send(0, 0); }
    /// The channel is gone: the broker has every delivery back, nothing is sent any more.
    void clear();

    /// Deliveries the broker still holds for this channel, settled or not.
    size_t size() const { return _entries.size(); }
    /// Acknowledged here and not yet at the broker.
    size_t waiting() const { return _waiting; }

private:
    enum class State : unsigned char
    {
        open,
        acknowledged,
        /// acknowledged or rejected at the broker already
        sent,
    };
    struct Entry
    {
        uint64_t tag;
        State state;
    };
    /// The open entry of the tag, null when the tag is unknown or settled.
    Entry *find(uint64_t tag);

    AMQP::Channel *_channel;
    std::deque<Entry> _entries;
    size_t _waiting = 0;
    /// No later than when the oldest of those waiting was settled, 0 while none waits.
    double _since = 0;
    /// The oldest delivery kept, 0 when none is.
    uint64_t _kept = 0;
};

} // namespace RabbitMQ

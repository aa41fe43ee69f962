#pragma once
#include "amqp/copiedbuffer.h"
#include "amqp/tagger.h"
#include <deque>
#include <set>
#include <utility>

namespace AMQP
{

/**
 * A Tagger that keeps at most `limit` messages unconfirmed: later messages are encoded and held, in
 * order, and leave as answers come in. Once anything is held everything after it is held too.
 */
class Throttle : public Tagger
{
protected:
    uint64_t _last = 0;
    uint64_t _limit;
    std::deque<std::pair<uint64_t, CopiedBuffer>> _queue;
    std::set<uint64_t> _open;

public:
    Throttle(Channel &channel, size_t limit) : Tagger(channel), _limit(limit) {}

    bool send(uint64_t tag, const Frame &frame) override;
    void reportError(const char *message) override;
    void onAck(uint64_t tag, bool multiple) override;
    void onNack(uint64_t tag, bool multiple) override;
    uint64_t unacknowledged() const override { return _open.size() + (_current - _last - 1); }

    /// Sends held messages, at most `max` of them (0: all); answers how many were released.
    size_t flush(size_t max = 0);

private:
    void answered(uint64_t tag, bool multiple);
};

} // namespace AMQP

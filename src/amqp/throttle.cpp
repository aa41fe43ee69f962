/*
 * Sends a frame at once while the window of open tags has room, and otherwise queues an encoded
 * copy that later answers release in order. Both answer handlers first drop the answered tags and
 * refill the window, then pass the answer to the base class if this object survived the sending.
 */
#include "amqp/throttle.h"
#include "amqp/channelimpl.h"

namespace AMQP
{

bool Throttle::send(uint64_t tag, const Frame &frame)
{
    if (!_queue.empty() || (_open.size() >= _limit && tag != _last))
    {
        _queue.emplace_back(tag, CopiedBuffer(frame));
        return true;
    }
    _last = tag;
    _open.insert(tag);
    return Tagger::send(tag, frame);
}

size_t Throttle::flush(size_t max)
{
    size_t count = 0;
    Monitor monitor(this);
    while (!_queue.empty())
    {
        auto &[tag, buffer] = _queue.front();
        // The bound counts tags, not frames: with max 1 and new tags 5, 5, 6 queued, both frames
        // of 5 leave and 6 stays.
        if (tag != _last)
        {
            if (max != 0 && count >= max) break;
            _last = tag;
            _open.insert(tag);
            ++count;
        }
        CopiedBuffer frame = std::move(buffer);
        _queue.pop_front();
        _implementation->send(std::move(frame));
        if (!monitor.valid()) break;
    }
    return count;
}

void Throttle::answered(uint64_t tag, bool multiple)
{
    if (multiple)
        _open.erase(_open.begin(), _open.upper_bound(tag));
    else
        _open.erase(tag);
    // A full window must not get here, because a difference of 0 would tell flush to send without
    // a bound.
    if (_open.size() < _limit) flush(_limit - _open.size());
}

void Throttle::onAck(uint64_t tag, bool multiple)
{
    Monitor monitor(this);
    answered(tag, multiple);
    if (monitor.valid()) Tagger::onAck(tag, multiple);
}

void Throttle::onNack(uint64_t tag, bool multiple)
{
    Monitor monitor(this);
    answered(tag, multiple);
    if (monitor.valid()) Tagger::onNack(tag, multiple);
}

void Throttle::reportError(const char *message)
{
    _queue.clear();
    _open.clear();
    _last = 0;
    Tagger::reportError(message);
}

} // namespace AMQP

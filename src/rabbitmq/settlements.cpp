#include "rabbitmq/settlements.h"

#include "amqp/channel.h"
#include "amqp/flags.h"

#include <algorithm>

namespace RabbitMQ
{

void Settlements::delivered(uint64_t tag)
{
    _entries.push_back({tag, State::open});
}

Settlements::Entry *Settlements::find(uint64_t tag)
{
    auto found = std::lower_bound(_entries.begin(), _entries.end(), tag,
                                  [](const Entry &entry, uint64_t wanted) { return entry.tag < wanted; });
    if (found == _entries.end() || found->tag != tag || found->state != State::open) return nullptr;
    return &*found;
}

bool Settlements::ack(uint64_t tag, double now)
{
    Entry *entry = find(tag);
    if (entry == nullptr) return false;
    entry->state = State::acknowledged;
    if (_waiting++ == 0) _since = now;
    return true;
}

bool Settlements::reject(uint64_t tag)
{
    Entry *entry = find(tag);
    if (entry == nullptr) return false;
    entry->state = State::sent;
    _channel->reject(tag, AMQP::requeue);
    return true;
}

bool Settlements::keep(uint64_t tag)
{
    Entry *entry = find(tag);
    if (entry == nullptr) return false;
    // out of the list, so that it holds up no run; the broker still counts it
    _entries.erase(_entries.begin() + (entry - &_entries.front()));
    if (_kept == 0 || tag < _kept) _kept = tag;
    return true;
}

double Settlements::send(double now, size_t hold)
{
    // the settled run at the front: the broker's oldest deliveries of the channel, none of them open
    uint64_t last = 0;
    size_t covered = 0;
    size_t single = 0;
    while (!_entries.empty() && _entries.front().state != State::open)
    {
        if (_entries.front().state == State::acknowledged)
        {
            // "multiple" would acknowledge a kept delivery as well
            if (_kept != 0 && _entries.front().tag > _kept)
            {
                _channel->ack(_entries.front().tag);
                ++single;
            }
            else
            {
                last = _entries.front().tag;
                ++covered;
            }
        }
        _entries.pop_front();
    }
    // the flag's tag must be one the broker still holds: the last acknowledged, not a rejected one after it
    if (covered > 0) _channel->ack(last, covered > 1 ? AMQP::multiple : 0);
    _waiting -= covered + single;
    if (_waiting == 0)
    {
        _since = 0;
        return 0;
    }
    if (_waiting <= hold && now < _since + linger) return _since + linger;
    for (Entry &entry : _entries)
    {
        if (entry.state != State::acknowledged) continue;
        _channel->ack(entry.tag);
        entry.state = State::sent;
    }
    _waiting = 0;
    _since = 0;
    return 0;
}

void Settlements::clear()
{
    _entries.clear();
    _waiting = 0;
    _since = 0;
    _kept = 0;
}

} // namespace RabbitMQ

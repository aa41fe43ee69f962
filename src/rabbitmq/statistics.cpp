#include "rabbitmq/statistics.h"

#include "foundation/toolbox/threadproperties.h"
#include "rabbitmq/watchers.h"

#include <ev.h>

#include <cmath>

namespace RabbitMQ
{

namespace
{
size_t slot(int64_t second)
{
    return static_cast<size_t>(((second % Counter::window) + Counter::window) % Counter::window);
}
} // namespace

Counter::Counter(Norvander::Event::Loop *clock) : _clock(clock), _current(now()) {}

long Counter::now() const
{
    return static_cast<long>(std::floor(ev_now(_clock->loop())));
}

void Counter::update(long now) const
{
    if (now <= _current) return;
    // a difference taken in 64 bits: a clock that jumps by 2^32 seconds must not look like a small step
    int64_t passed = now - _current;
    if (passed >= window)
    {
        _slots.fill(0);
        _total = 0;
        _current = now;
        return;
    }
    for (int64_t second = _current; second < now; ++second)
    {
        auto &count = _slots[slot(second)];
        _total -= count;
        count = 0;
    }
    _current = now;
}

void Counter::increment(long second)
{
    update(now());
    if (second < _current) return;
    ++_slots[slot(second)];
    ++_total;
}

int64_t Counter::total() const
{
    update(now());
    return _total;
}

int64_t Counter::at(int offset) const
{
    return _slots[slot(_current + offset)];
}

Statistics::Statistics(const Outboxes *targets, Watchers &relay)
    : _totals(&_loop), _targets(targets), _wakeup(&_loop, this), _expiry(&_loop, 60.0, 60.0, this),
      _monitor(this, &relay)
{
    // does not keep the loop running: it ends with the wake-up and the expiry timer
    _monitor.start(&_loop);
}

Statistics::~Statistics()
{
    if (_thread.joinable())
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
            _wakeup.synchronize();
        }
        _thread.join();
    }
    else
    {
        // never started: the watchers may be stopped here, no other thread uses the loop
        _monitor.stop();
        _wakeup.stop();
        _expiry.stop();
    }
}

void Statistics::start()
{
    _thread = std::thread([this]() { run(); });
    Norvander::Toolbox::ThreadProperties(_thread).setName("rabbit-statistics");
}

void Statistics::run()
{
    ev_run(_loop.loop(), 0);
}

void Statistics::add(const Norvander::Dns::Hostname &domain, const Status::Tags &tags, long due)
{
    // Tags of their own: the caller's share the values of a record that its thread
    // goes on changing, and the counters keep theirs as map keys.
    Status::Tags own;
    own.reserve(tags.size());
    for (const auto &tag : tags)
        own.emplace_back(Norvander::JSON::Value(tag.text()));
    std::lock_guard<std::mutex> lock(_mutex);
    _pending.push_back(Info{domain, {}, static_cast<double>(due)});
    // swapped in, not copied: no value of this thread stays shared with the statistics thread
    _pending.back().tags.swap(own);
    // under the lock: the destructor stops the wake-up only after taking it
    _wakeup.synchronize();
}

void Statistics::onSynchronize()
{
    std::vector<Info> items;
    bool stopping;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        items.swap(_pending);
        stopping = _stopping;
        if (stopping) _wakeup.stop();
    }
    for (const auto &item : items)
    {
        auto second = static_cast<long>(std::floor(item.due));
        _totals.increment(second);
        _domains.try_emplace(item.domain, &_loop).first->second.increment(second);
        for (const auto &tag : item.tags)
            _tags.try_emplace(tag, &_loop).first->second.increment(second);
    }
    if (!stopping) return;
    _expiry.stop();
    _monitor.stop();
}

void Statistics::onOutdated(Watchers &relay)
{
    relay.send(Events::Statistics(_totals, _domains, _tags));
}

void Statistics::onExpired()
{
    auto prune = [](auto &counters)
    {
        for (auto iter = counters.begin(); iter != counters.end();)
            iter = iter->second.total() == 0 ? counters.erase(iter) : std::next(iter);
    };
    prune(_domains);
    prune(_tags);
}

} // namespace RabbitMQ

namespace Events
{

Statistics::Statistics(const RabbitMQ::Counter &totals, const RabbitMQ::Statistics::Domains &domains,
                       const RabbitMQ::Statistics::Tags &tags)
    : Message("rabbit-statistics")
{
    totals.total();
    Norvander::JSON::Value counts(fjson_type_array);
    for (int offset = 0; offset < RabbitMQ::Counter::window; ++offset)
        counts.append(Norvander::JSON::Value(totals.at(offset)));
    _json.set("totals", counts);

    Norvander::JSON::Value perDomain(fjson_type_object);
    for (const auto &[domain, counter] : domains)
    {
        auto total = counter.total();
        if (total != 0) perDomain.set(domain.utf8() == nullptr ? "" : domain.utf8(), Norvander::JSON::Value(total));
    }
    _json.set("domains", perDomain);

    Norvander::JSON::Value perTag(fjson_type_object);
    for (const auto &[tag, counter] : tags)
    {
        auto total = counter.total();
        if (total != 0) perTag.set(tag.text() == nullptr ? "null" : tag.text(), Norvander::JSON::Value(total));
    }
    _json.set("tags", perTag);
}

} // namespace Events

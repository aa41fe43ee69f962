// The delivery state's per-second counting: one message with three tags raises a
// tagged ring, beside three increments of a hash map keyed by the same texts. The
// ring reads the loop's clock, as the delivery state does; the "seconds" variants
// move it on by one second every 1000 messages, so expiry is part of the figure.
#include "foundation/event/loop.h"
#include "status/base/tags.h"
#include "status/counters/taggedcounter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

class Clock : public Norvander::Event::ThreadLoop
{
public:
    using Loop::fix;
};

const char *const texts[] = {"newsletter-2026-12", "customer:acme", "transactional"};

Status::Tags tags()
{
    Norvander::JSON::Value array(fjson_type_array);
    for (const char *text : texts)
        array.append(Norvander::JSON::Value(text));
    return Status::Tags(array);
}

void TaggedCounterIncrement(benchmark::State &state)
{
    Norvander::Event::ThreadLoop loop;
    Status::TaggedCounter<60> ring(&loop);
    Status::Tags three = tags();
    for (auto _ : state)
        ring.increment(three, 1);
    benchmark::DoNotOptimize(ring.total());
}

void HashMapIncrement(benchmark::State &state)
{
    std::unordered_map<std::string, uint64_t> map;
    std::vector<std::string> three(std::begin(texts), std::end(texts));
    for (auto _ : state)
        for (const std::string &text : three)
            ++map[text];
    benchmark::DoNotOptimize(map.size());
}

void TaggedCounterIncrementSeconds(benchmark::State &state)
{
    Clock clock;
    double now = 1000000;
    clock.fix(now);
    Status::TaggedCounter<60> ring(&clock);
    Status::Tags three = tags();
    uint64_t n = 0;
    for (auto _ : state)
    {
        if (++n % 1000 == 0) clock.fix(++now);
        ring.increment(three, 1);
    }
    benchmark::DoNotOptimize(ring.total());
}

void HashMapIncrementSeconds(benchmark::State &state)
{
    Clock clock;
    double now = 1000000;
    clock.fix(now);
    std::unordered_map<std::string, uint64_t> map;
    std::vector<std::string> three(std::begin(texts), std::end(texts));
    uint64_t n = 0;
    for (auto _ : state)
    {
        if (++n % 1000 == 0) clock.fix(++now);
        for (const std::string &text : three)
            ++map[text];
    }
    benchmark::DoNotOptimize(map.size());
}

} // namespace

BENCHMARK(TaggedCounterIncrement);
BENCHMARK(HashMapIncrement);
BENCHMARK(TaggedCounterIncrementSeconds);
BENCHMARK(HashMapIncrementSeconds);
BENCHMARK_MAIN();

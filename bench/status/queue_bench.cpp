// The message queue's idle pass over 10000 queued messages that share a few or many routing keys (their tried
// address pairs and allowed source IPs), one routing decision per distinct key, beside a std::deque walk computing
// the same keys with the same skip list (the floor). Then the heap that 100000 queued messages take (each record
// with "extracted" and a store key, so no body), beside what a libfastjson parse of the same records takes.
// Last, where the heap of a held message goes: the records of the delivery driver's memory case (1 KB "mime", no source
// IPs) made into messages, held as text and listed as a domain lists the messages that wait for it, each step measured
// by malloc's own statistics.
#include "email/message.h"
#include "email/quiethandler.h"
#include "rabbitmq/hub.h"
#include "status/base/deliverable.h"
#include "status/clock.h"
#include "status/domains/domaingroup.h"
#include "status/doubles/journal.h"
#include "status/queues/queue.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{

constexpr double now = double(Tests::Settings::now);
constexpr int queued = 10000;

class Owner : public Status::Queue::Handler
{
};

/// The record of message i: one of `keys` sets of allowed source IPs, "extracted" and a store key.
std::string record(int i, int keys)
{
    const int set = i % keys;
    return R"({"recipient":"someone)" + std::to_string(i) +
           R"(@example.net","envelope":"sender@example.org",)"
           R"("ips":["10.)" +
           std::to_string(set / 250) + "." + std::to_string(set % 250) + R"(.1","10.255.255.)" +
           std::to_string(1 + set % 200) + R"("],"key":"store/)" + std::to_string(1000000 + i) +
           R"(","tags":["newsletter"],"extracted":{"subject":"Hello","from":"sender@example.org"}})";
}

struct World
{
    World()
        : hub(&loop, &application, nullptr, *settings.config),
          root(&loop, &hub, nullptr, *settings.config, settings.snapshot(), nullptr, nullptr),
          group(&root, Norvander::Dns::Hostname("bench.test"), Norvander::Dns::Error::ServerFailure)
    {
    }

    std::shared_ptr<Email::Message> message(const char *text, int i)
    {
        return std::make_shared<Email::Message>(&outbox, settings.config->rabbit(), settings.config->email(), now,
                                                Norvander::JSON::parse(text), static_cast<unsigned long>(i + 1), 0);
    }

    std::shared_ptr<Email::Message> message(int i, int keys)
    {
        return std::make_shared<Email::Message>(&outbox, settings.config->rabbit(), settings.config->email(), now,
                                                Norvander::JSON::parse(record(i, keys).c_str()),
                                                static_cast<unsigned long>(i + 1), 0);
    }

    Tests::Clock loop{now};
    Tests::Settings settings;
    RabbitMQTest::Application application;
    RabbitMQTest::Hub hub;
    Status::Root root;
    Status::DomainGroup group;
    EmailTest::QuietHandler outbox;
};

uint64_t key(const Email::Message &message)
{
    const uint64_t a = message.results.attempts().hash().value();
    const uint64_t b = message.ips.hash().value();
    return a / 4 + a * 64 + b + 0x9e3779b9ULL;
}

/// One idle call of a queue of 10000 messages that no route can take: one decision per distinct key, then it stops.
void IdlePass(benchmark::State &state)
{
    const int keys = static_cast<int>(state.range(0));
    World world;
    Owner owner;
    {
        // no maximum: nothing is parked
        Status::Queue queue(&world.root, &owner, Norvander::Dns::IpAddress("192.0.2.7"), &world.group, 0);
        for (int i = 0; i < queued; ++i)
            queue.append(Email::Deliverable(world.message(i, keys), nullptr));
        for (auto _ : state)
        {
            Doubles::journal().clear();
            queue.onIdle();
        }
        if (Doubles::journal().size() != size_t(keys)) state.SkipWithError("not one decision per key");
        state.SetItemsProcessed(state.iterations() * queued);
        queue.release(false);
    }
}

/// The floor: the same messages in a std::deque, walked with the same keys and the same failed-key list.
void DequeWalk(benchmark::State &state)
{
    const int keys = static_cast<int>(state.range(0));
    World world;
    std::deque<std::shared_ptr<Email::Message>> messages;
    for (int i = 0; i < queued; ++i)
        messages.push_back(world.message(i, keys));
    for (auto _ : state)
    {
        std::vector<uint64_t> list;
        std::unordered_set<uint64_t> set;
        size_t decisions = 0;
        for (const auto &message : messages)
        {
            const uint64_t k = key(*message);
            const bool seen = set.empty() ? std::find(list.begin(), list.end(), k) != list.end() : set.count(k) > 0;
            if (seen) continue;
            ++decisions;
            if (!set.empty())
                set.insert(k);
            else if (list.push_back(k); list.size() >= 32)
            {
                set.insert(list.begin(), list.end());
                list.clear();
            }
        }
        benchmark::DoNotOptimize(decisions);
    }
    state.SetItemsProcessed(state.iterations() * queued);
}

size_t inuse()
{
    return mallinfo2().uordblks;
}

/// Heap per queued message: the messages made from their records and queued, beside the records parsed alone.
void HeapPerMessage(benchmark::State &state)
{
    constexpr int count = 100000;
    World world;
    Owner owner;
    for (auto _ : state)
    {
        std::vector<std::string> records;
        records.reserve(count);
        for (int i = 0; i < count; ++i)
            records.push_back(record(i, 1000));
        size_t before = inuse();
        {
            std::vector<Norvander::JSON::Value> parsed;
            parsed.reserve(count);
            size_t base = inuse();
            for (const auto &text : records)
                parsed.push_back(Norvander::JSON::parse(text.c_str()));
            state.counters["parse bytes/message"] = double(inuse() - base) / count;
        }
        before = inuse();
        Status::Queue queue(&world.root, &owner, Norvander::Dns::IpAddress("192.0.2.7"), &world.group, 0);
        for (int i = 0; i < count; ++i)
            queue.append(Email::Deliverable(
                std::make_shared<Email::Message>(
                    &world.outbox, world.settings.config->rabbit(), world.settings.config->email(), now,
                    Norvander::JSON::parse(records[size_t(i)].c_str()), static_cast<unsigned long>(i + 1), 0),
                nullptr));
        state.counters["queued bytes/message"] = double(inuse() - before) / count;
        state.counters["sizeof Message"] = double(sizeof(Email::Message));
        state.counters["sizeof Deliverable"] = double(sizeof(Email::Deliverable));
        queue.release(false);
    }
}

/// The delivery driver's record of message i (bench/delivery: one domain, 1 KB).
std::string held(int i)
{
    const std::string domain = "m1.test", recipient = "r" + std::to_string(i) + "@" + domain;
    std::string head = "From: s@" + domain + "\\r\\nTo: " + recipient + "\\r\\nSubject: bench " + std::to_string(i) +
                       "\\r\\nMessage-ID: <" + std::to_string(i) + "@bench.test>\\r\\n\\r\\n";
    std::string body;
    // escaped as JSON: each line end counts two bytes of the message and takes four of the text
    size_t bytes = head.size() - 5 * 2;
    while (bytes < 1024)
    {
        body += std::string(70, 'x') + "\\r\\n";
        bytes += 72;
    }
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" + head + body + R"("})";
}

/**
 * Heap per held message beyond its 1 KB body, step by step: the parsed record alone, the message made from it (its
 * tree and what intake adds), the message once its record is text, its place in a domain's waiting list, and the
 * heap of one address alone.
 */
void HeldMessage(benchmark::State &state)
{
    constexpr int count = 100000;
    constexpr double body = 1024;
    World world;
    for (auto _ : state)
    {
        std::vector<std::string> records;
        records.reserve(count);
        for (int i = 0; i < count; ++i)
            records.push_back(held(i));
        {
            std::vector<Norvander::JSON::Value> parsed;
            parsed.reserve(count);
            size_t base = inuse();
            for (const auto &text : records)
                parsed.push_back(Norvander::JSON::parse(text.c_str()));
            state.counters["parsed tree beyond body"] = double(inuse() - base) / count - body;
        }
        std::vector<std::shared_ptr<Email::Message>> messages;
        messages.reserve(count);
        size_t base = inuse();
        for (int i = 0; i < count; ++i)
            messages.push_back(world.message(records[size_t(i)].c_str(), i));
        state.counters["message with tree beyond body"] = double(inuse() - base) / count - body;
        size_t text = 0;
        for (auto &message : messages)
        {
            message->compact();
            text += message->record.text().size();
        }
        state.counters["message as text beyond body"] = double(inuse() - base) / count - body;
        state.counters["text beyond body"] = double(text) / count - body;
        state.counters["sizeof Message"] = double(sizeof(Email::Message));
        std::deque<Email::Deliverable> waiting;
        size_t listed = inuse();
        for (auto &message : messages)
            waiting.emplace_back(message, nullptr);
        state.counters["waiting list entry"] = double(inuse() - listed) / count;
        messages.clear();
        messages.shrink_to_fit();
        state.counters["held beyond body"] = double(inuse() - base) / count - body;
        {
            // in place, as a message holds them: only what an address allocates of its own is counted
            auto *addresses = static_cast<Email::JsonAddress *>(operator new(count * sizeof(Email::JsonAddress)));
            std::vector<Norvander::JSON::Value> texts;
            texts.reserve(count);
            for (int i = 0; i < count; ++i)
                texts.emplace_back("r" + std::to_string(i) + "@m1.test");
            size_t before = inuse();
            for (int i = 0; i < count; ++i)
            {
                // strict, as "validate-recipient" is by default
                new (addresses + i) Email::JsonAddress(texts[size_t(i)], true);
                // as a waiting message holds it: without the record's member
                addresses[i].release();
            }
            state.counters["address heap"] = double(inuse() - before) / count;
            for (int i = 0; i < count; ++i)
                addresses[i].~JsonAddress();
            operator delete(addresses);
        }
        for (auto &deliverable : waiting)
            deliverable.message()->processed = true;
    }
}

} // namespace

BENCHMARK(IdlePass)->Arg(16)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(DequeWalk)->Arg(16)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(HeapPerMessage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HeldMessage)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

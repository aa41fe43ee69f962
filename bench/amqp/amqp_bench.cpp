// In-memory throughput of the AMQP library: encoding published messages (publish, content header and
// body frames) and parsing deliveries, in frames per second. The reference is a plain copy of the same
// octets, so the ratio holds on a noisy machine.
#include "amqp/amqp.h"
#include "amqp/basicconsumeokframe.h"
#include "amqp/basicdeliverframe.h"
#include "amqp/basicheaderframe.h"
#include "amqp/bodyframe.h"
#include "amqp/bytebuffer.h"
#include "amqp/channelopenokframe.h"
#include "amqp/connectionopenokframe.h"
#include "amqp/connectionstartframe.h"
#include "amqp/connectiontuneframe.h"
#include "amqp/copiedbuffer.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Serialises one frame to its wire octets and copies them out of the buffer, which is destroyed on
// return. Session and deliveries() use it to play the server's side, so no socket is needed.
std::string encode(const AMQP::Frame &frame)
{
    AMQP::CopiedBuffer buffer(frame);
    return std::string(buffer.data(), buffer.size());
}

/// A transport that keeps the last octets sent in a reused buffer, as a socket's output buffer would.
struct Sink : AMQP::ConnectionHandler
{
    std::string out;
    void onData(AMQP::Connection *, const char *data, size_t size) override { out.append(data, size); }
};

// Member order matters: connection is built with a pointer to sink, and channel with a pointer to
// connection. Destruction runs in reverse, so neither outlives what it points to.
struct Session
{
    Sink sink;
    AMQP::Connection connection{&sink, AMQP::Login("guest", "guest"), "/"};
    std::unique_ptr<AMQP::Channel> channel;

    // Plays the server's half of the handshake in protocol order: start, tune, open-ok, then
    // open-ok for the channel, which has to exist by then. The later frames address the same
    // channel 1.
    Session()
    {
        feed(encode(AMQP::ConnectionStartFrame(0, 9, AMQP::Table(), "PLAIN", "en_US")));
        // The frame limit of 131072 octets lets the largest benchmarked body, 65536, travel in one
        // body frame. Publish relies on this when it counts three frames per message.
        feed(encode(AMQP::ConnectionTuneFrame(0, 131072, 0)));
        feed(encode(AMQP::ConnectionOpenOKFrame()));
        channel = std::make_unique<AMQP::Channel>(&connection);
        feed(encode(AMQP::ChannelOpenOKFrame(1)));
        // Drops the client's own handshake octets, so that the first publish stands alone in the
        // sink. PublishReferenceCopy takes its octets from there without clearing first.
        sink.out.clear();
    }
    // Returns the number of octets the connection consumed, which Deliveries compares with the
    // input size.
    uint64_t feed(const std::string &octets)
    {
        return connection.parse(AMQP::ByteBuffer(octets.data(), octets.size()));
    }
};

void Publish(benchmark::State &state)
{
    Session session;
    std::string body(static_cast<size_t>(state.range(0)), 'x');
    AMQP::Envelope envelope(body.data(), body.size());
    envelope.setContentType("application/json");
    envelope.setDeliveryMode(2);
    for (auto _ : state)
    {
        // Without this the string would grow by one message per iteration. Clearing leaves its
        // memory in place, so later rounds measure encoding rather than allocation.
        session.sink.out.clear();
        session.channel->publish("exchange", "outbox", envelope);
        benchmark::DoNotOptimize(session.sink.out.data());
    }
    state.counters["frames/s"] = benchmark::Counter(3.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    // Counts body octets only, while Deliveries counts whole frames, so the two byte rates are not
    // comparable.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

void PublishReferenceCopy(benchmark::State &state)
{
    // the same octets a publish produces, copied as they are
    Session session;
    std::string body(static_cast<size_t>(state.range(0)), 'x');
    AMQP::Envelope envelope(body.data(), body.size());
    envelope.setContentType("application/json");
    envelope.setDeliveryMode(2);
    // One publish outside the timed loop yields the octets to copy.
    session.channel->publish("exchange", "outbox", envelope);
    std::string octets = session.sink.out, out;
    for (auto _ : state)
    {
        out.clear();
        out.append(octets);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames/s"] = benchmark::Counter(3.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}

/// `count` deliveries of a body of `size` octets, each in `parts` body frames.
std::string deliveries(size_t count, size_t size, size_t parts)
{
    // Needs parts of at least 1. A size of 65536 in 4 parts gives bodies of 16384 octets. The
    // header announces body.size() * parts rather than size, so it agrees with the frames that
    // follow even when the division leaves a remainder.
    std::string result, body(size / parts, 'y');
    AMQP::MetaData meta;
    meta.setContentType("application/json");
    for (size_t i = 0; i < count; ++i)
    {
        result += encode(AMQP::BasicDeliverFrame(1, "consumer", i + 1, false, "", "outbox"));
        result += encode(AMQP::BasicHeaderFrame(1, meta, body.size() * parts));
        for (size_t p = 0; p < parts; ++p)
            result += encode(AMQP::BodyFrame(1, body.data(), static_cast<uint32_t>(body.size())));
    }
    return result;
}

void Deliveries(benchmark::State &state)
{
    constexpr size_t count = 100;
    size_t parts = static_cast<size_t>(state.range(1));
    Session session;
    uint64_t received = 0;
    // The tag "consumer" must equal the one in the frames from deliveries(), since it ties a
    // delivery to this callback.
    session.channel->consume("outbox", "consumer")
        .onMessage([&](const AMQP::Message &message, uint64_t, bool) { received += message.bodySize(); });
    // Confirms the consumer before the first delivery is parsed.
    session.feed(encode(AMQP::BasicConsumeOKFrame(1, "consumer")));
    std::string octets = deliveries(count, static_cast<size_t>(state.range(0)), parts);
    for (auto _ : state)
    {
        if (session.feed(octets) != octets.size()) state.SkipWithError("parse stopped");
    }
    benchmark::DoNotOptimize(received);
    // A delivery is one deliver frame, one header and its body frames: with 4 parts, 6 * 100 = 600
    // frames per iteration.
    state.counters["frames/s"] =
        benchmark::Counter(double((2 + parts) * count) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(octets.size()));
}

void DeliveriesReferenceCopy(benchmark::State &state)
{
    constexpr size_t count = 100;
    size_t parts = static_cast<size_t>(state.range(1));
    std::string octets = deliveries(count, static_cast<size_t>(state.range(0)), parts);
    // Allocated once, so the loop times nothing but the copy.
    std::vector<char> out(octets.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), octets.data(), octets.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(double((2 + parts) * count) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(octets.size()));
}

} // namespace

BENCHMARK(Publish)->Arg(1024)->Arg(65536);
BENCHMARK(PublishReferenceCopy)->Arg(1024)->Arg(65536);
BENCHMARK(Deliveries)->Args({1024, 1})->Args({65536, 1})->Args({65536, 4});
BENCHMARK(DeliveriesReferenceCopy)->Args({1024, 1})->Args({65536, 1})->Args({65536, 4});
BENCHMARK_MAIN();

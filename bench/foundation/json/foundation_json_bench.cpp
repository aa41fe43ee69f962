// Parse and serialise throughput of broker-like message records through
// Norvander::JSON beside the same work done with plain libfastjson calls.
#include "foundation/json/parsed.h"
#include "foundation/json/processor.h"
#include "foundation/json/value.h"

#include <benchmark/benchmark.h>
#include <libfastjson/json.h>

#include <string>

using Norvander::JSON::Parsed;
using Norvander::JSON::Value;

namespace
{

// Whole copies of a 153-byte text are added until 4000 bytes are reached, so the result
// overshoots: 27 copies, 4131 bytes.
std::string body()
{
    std::string text;
    while (text.size() < 4000)
        text += "Dear customer, your order has shipped and will arrive within three working days. "
                "Track it with the link below; reply to this message with any questions.\n";
    return text;
}

/// One outbox record: envelope, recipient, headers, a few KB of body text and nested arrays.
std::string record()
{
    Value message(fjson_type_object);
    message.set("envelope", Value("bounces+1234@sender.example"));
    message.set("recipient", Value("someone@receiver.example"));
    message.set("mta", Value("pool-1"));
    message.set("priority", Value(2));
    message.set("delay", Value(1.5));
    // Each child is filled completely before it is handed to its parent, so nothing here relies on
    // later changes to a child showing up in the message.
    Value headers(fjson_type_array);
    const char *names[] = {"From", "To", "Subject", "Message-ID", "Date", "List-Unsubscribe", "X-Campaign"};
    for (const char *name : names)
    {
        Value header(fjson_type_object);
        header.set("name", Value(name));
        header.set("value", Value(std::string("value of the ") + name + " header <id-0001@sender.example>"));
        headers.append(header);
    }
    message.set("headers", headers);
    message.set("text", Value(body()));
    Value tags(fjson_type_array);
    for (int i = 0; i < 10; ++i)
        tags.append(Value("tag-" + std::to_string(i)));
    message.set("tags", tags);
    Value data(fjson_type_object);
    Value items(fjson_type_array);
    // Gives sku 10000 to 10007 and price 9.99 to 16.99, so integers, doubles, strings and nested
    // arrays all occur in every item.
    for (int i = 0; i < 8; ++i)
    {
        Value item(fjson_type_object);
        item.set("sku", Value(10000 + i));
        item.set("price", Value(9.99 + i));
        item.set("options", Parsed(R"([["size","M"],["colour","blue"],[1,2,3]])").value());
        items.append(item);
    }
    data.set("items", items);
    data.set("name", Value("Someone"));
    message.set("data", data);
    return message.str();
}

// Built once, on the first call, and shared by all benchmarks, so both sides of a comparison work
// on identical bytes. The callers fetch it before their loops, which keeps the building out of the
// measured time.
const std::string &text()
{
    static const std::string made = record();
    return made;
}

void ParseJSON(benchmark::State &state)
{
    const std::string &input = text();
    for (auto _ : state)
    {
        // Constructed and destroyed within the iteration, so releasing the parsed tree is part of
        // the measured time, as it is in ParseLibrary.
        Parsed parsed(input);
        benchmark::DoNotOptimize(parsed.value().object());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void ParseLibrary(benchmark::State &state)
{
    const std::string &input = text();
    for (auto _ : state)
    {
        // A new tokener for each pass, so its setup and release are measured too. The length is
        // passed explicitly, and the cast to int is harmless for a record of a few KB.
        fjson_tokener *tokener = fjson_tokener_new();
        fjson_object *object = fjson_tokener_parse_ex(tokener, input.data(), static_cast<int>(input.size()));
        benchmark::DoNotOptimize(object);
        // The caller owns the reference the parser returned; dropping it frees the whole tree, and
        // without this every iteration would leak one.
        fjson_object_put(object);
        fjson_tokener_free(tokener);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

// Collects the output in a string and reports every byte as taken, which is the same work append()
// does for the library side.
class Sink : public Norvander::JSON::Processor
{
public:
    size_t process(const char *data, size_t size) override
    {
        out.append(data, size);
        return size;
    }
    std::string out;
};

// Write callback for fjson_object_dump_buffered; context must be the std::string that is to
// receive the output.
size_t append(void *context, const char *data, size_t size)
{
    static_cast<std::string *>(context)->append(data, size);
    return size;
}

void SerialiseJSON(benchmark::State &state)
{
    Value value = Parsed(text()).value();
    Sink sink;
    // clear() in the loop leaves this capacity in place, so output of up to twice the input's size
    // is written without reallocating.
    sink.out.reserve(2 * text().size());
    for (auto _ : state)
    {
        sink.out.clear();
        benchmark::DoNotOptimize(value.dumpto(sink));
    }
    // out still holds the last pass's output here. The value does not change between passes, so
    // that length stands for each of them, and the rate is in bytes produced rather than bytes
    // parsed.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sink.out.size()));
}

void SerialiseLibrary(benchmark::State &state)
{
    fjson_object *object = fjson_tokener_parse(text().c_str());
    std::string out;
    out.reserve(2 * text().size());
    for (auto _ : state)
    {
        out.clear();
        // The library gathers its output in this stack buffer and passes it on to append(), with
        // &out as the context.
        char buffer[1024];
        benchmark::DoNotOptimize(
            fjson_object_dump_buffered(object, FJSON_TO_STRING_SPACED, buffer, sizeof buffer, append, &out));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
    fjson_object_put(object);
}

// Unlike SerialiseJSON, this makes a new string in every pass, so its allocation is part of the
// result.
void SerialiseTextJSON(benchmark::State &state)
{
    Value value = Parsed(text()).value();
    size_t size = 0;
    for (auto _ : state)
    {
        std::string out = value.str();
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void SerialiseTextLibrary(benchmark::State &state)
{
    fjson_object *object = fjson_tokener_parse(text().c_str());
    size_t size = 0;
    for (auto _ : state)
    {
        // The returned pointer belongs to the object. Copying it into a string leaves the caller
        // with text of its own, as value.str() does on the other side.
        std::string out = fjson_object_to_json_string(object);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    // Must come after the loop, since every pass serialises this same object.
    fjson_object_put(object);
}

} // namespace

// Each pair is registered side by side, so the two results to compare are neighbours in the
// report.
BENCHMARK(ParseJSON);
BENCHMARK(ParseLibrary);
BENCHMARK(SerialiseJSON);
BENCHMARK(SerialiseLibrary);
BENCHMARK(SerialiseTextJSON);
BENCHMARK(SerialiseTextLibrary);
BENCHMARK_MAIN();

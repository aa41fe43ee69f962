// Template compilation and rendering. A node is raw text plus a variable ("id={$id} "). Renders build a fresh
// Data for every record, as the log writers and the personaliser do, and are measured beside a hand-written
// formatter that writes the same bytes from the same record; the difference is what the template language costs.
// The memory of a compiled template is counted from the allocator (mallinfo2) over many templates.
#include "tessarin/buffer.h"
#include "tessarin/data.h"
#include "tessarin/syntaxtree.h"
#include "tessarin/template.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Tessarin::Buffer;
using Tessarin::Data;
using Tessarin::Template;
using Tessarin::VariantValue;

std::string text(size_t nodes)
{
    std::string result;
    for (size_t i = 0; i < nodes; ++i)
        result.append("field").append(std::to_string(i)).append("={$v").append(std::to_string(i)).append("} ");
    return result;
}

void Compile(benchmark::State &state)
{
    const Buffer source(text(size_t(state.range(0))), 2);
    for (auto _ : state)
    {
        Template compiled(source);
        benchmark::DoNotOptimize(&compiled);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Compile)->Arg(5)->Arg(50)->Arg(300);

/// The front end alone (scanning, parsing, the syntax tree): the rest of Compile is the back end.
void Parse(benchmark::State &state)
{
    const Buffer source(text(size_t(state.range(0))), 2);
    for (auto _ : state)
    {
        Tessarin::Internal::SyntaxTree tree;
        tree.parse(source);
        benchmark::DoNotOptimize(tree.statements());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Parse)->Arg(5)->Arg(50)->Arg(300);

/// Heap bytes per compiled template, the syntax tree included.
void Memory(benchmark::State &state)
{
    const Buffer source(text(size_t(state.range(0))), 2);
    constexpr size_t count = 1000;
    double bytes = 0;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<Template>> templates;
        templates.reserve(count);
        const size_t before = mallinfo2().uordblks;
        for (size_t i = 0; i < count; ++i)
            templates.push_back(std::make_unique<Template>(source));
        bytes = double(mallinfo2().uordblks - before) / count;
    }
    state.counters["bytes"] = bytes;
    state.counters["source"] = double(source.size());
}
BENCHMARK(Memory)->Arg(5)->Arg(50)->Arg(300)->Iterations(3);

/// One attempt of the log: 40 fields, texts and numbers.
struct Record
{
    std::vector<std::string> texts;
    std::vector<int64_t> numbers;

    Record()
    {
        for (int i = 0; i < 20; ++i)
        {
            texts.push_back(std::string("value-").append(std::to_string(i * 7919)).append("@example.org"));
            numbers.push_back(int64_t(i) * 1000003 + 1700000000);
        }
    }
};

const std::vector<std::string> &names()
{
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> result;
        for (int i = 0; i < 40; ++i)
            result.push_back(std::string("v").append(std::to_string(i)));
        return result;
    }();
    return names;
}

Data data(const Record &record)
{
    Data data;
    const auto &name = names();
    for (int i = 0; i < 20; ++i)
    {
        data.assign(name[2 * i], record.texts[i]);
        data.assign(name[2 * i + 1], record.numbers[i]);
    }
    return data;
}

void LogFormat(benchmark::State &state)
{
    const Template compiled(Buffer(text(40), 2));
    const Record record;
    for (auto _ : state)
    {
        const Data variables = data(record);
        benchmark::DoNotOptimize(compiled.process(variables, compiled.encoding()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LogFormat);

/// The rendering alone, over one data set.
void LogFormatProcessOnly(benchmark::State &state)
{
    const Template compiled(Buffer(text(40), 2));
    const Record record;
    const Data variables = data(record);
    for (auto _ : state)
        benchmark::DoNotOptimize(compiled.process(variables, compiled.encoding()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LogFormatProcessOnly);

void LogFormatByHand(benchmark::State &state)
{
    const Record record;
    // The constant texts are made once, as the template holds them.
    std::vector<std::string> prefixes;
    for (int i = 0; i < 40; ++i)
        prefixes.push_back(std::string("field").append(std::to_string(i)).append("="));
    for (auto _ : state)
    {
        std::string line;
        line.reserve(1024);
        char number[24];
        for (int i = 0; i < 20; ++i)
        {
            line.append(prefixes[2 * i]).append(record.texts[i]).append(" ");
            line.append(prefixes[2 * i + 1]);
            line.append(number, std::to_chars(number, number + sizeof number, record.numbers[i]).ptr).append(" ");
        }
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LogFormatByHand);

void Header(benchmark::State &state)
{
    const Template compiled(Buffer("Dear {$first} {$last} <{$email}>", 2));
    const std::string first = "Marianne", last = "Oberholzer", email = "m.oberholzer@example.org";
    for (auto _ : state)
    {
        Data variables;
        variables.assign("first", first).assign("last", last).assign("email", email);
        benchmark::DoNotOptimize(compiled.process(variables, compiled.encoding()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Header);

void HeaderByHand(benchmark::State &state)
{
    const std::string first = "Marianne", last = "Oberholzer", email = "m.oberholzer@example.org";
    for (auto _ : state)
    {
        std::string header = "Dear ";
        header.append(first).append(" ").append(last).append(" <").append(email).append(">");
        benchmark::DoNotOptimize(header);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HeaderByHand);

} // namespace

BENCHMARK_MAIN();

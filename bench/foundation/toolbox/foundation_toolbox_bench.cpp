// CRC-32C throughput of the SSE4.2 instruction path against the slicing-by-8
// table path, over the same buffers in one run; bytes_per_second is the figure.
#include "foundation/toolbox/crc32.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace Norvander::Toolbox;

namespace
{

std::vector<unsigned char> buffer(size_t size)
{
    std::vector<unsigned char> data(size);
    uint32_t x = 12345;
    for (auto &byte : data)
        byte = static_cast<unsigned char>((x = x * 1103515245 + 12345) >> 16);
    return data;
}

template <uint32_t (*Path)(const void *, size_t, uint32_t)> void crc(benchmark::State &state)
{
    if (Path == &crc32Instruction && !crc32Hardware())
    {
        state.SkipWithError("processor without SSE4.2");
        return;
    }
    auto data = buffer(static_cast<size_t>(state.range(0)));
    uint32_t value = 0;
    for (auto _ : state)
    {
        value = Path(data.data(), data.size(), value);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(crc<&crc32Instruction>)->Name("Crc32C/instruction")->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(crc<&crc32Table>)->Name("Crc32C/table")->Arg(64)->Arg(4096)->Arg(1 << 20);

BENCHMARK_MAIN();

// Header parse plus write-back, this model against GMime, on the same header blocks.
#include "corpus.h"
#include "foundation/filter/string.h"
#include "gmimeharness.h"
#include "mime/capabilities.h"
#include "mime/object.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

// The header blocks (through the empty line) of the corpus, with CR LF; `usual` leaves out the test message
// whose header of 135 kB would otherwise weigh for all the others.
std::vector<std::string> load(bool usual)
{
    std::vector<std::string> out;
    for (const auto &message : Corpus::load(KESTROM_VECTORS_DIR))
    {
        std::string text = Corpus::crlf(message.text);
        size_t end = text.find("\r\n\r\n");
        if (end != std::string::npos && (!usual || end < 16384)) out.push_back(text.substr(0, end + 4));
    }
    return out;
}

/// Set 0: all header blocks; set 1: the usual sizes.
const std::vector<std::string> &blocks(int64_t set)
{
    static const std::vector<std::string> lists[2] = {load(false), load(true)};
    return lists[set];
}

size_t total(int64_t set)
{
    size_t bytes = 0;
    for (const std::string &block : blocks(set))
        bytes += block.size();
    return bytes;
}

void Model(benchmark::State &state)
{
    std::string out;
    for (auto _ : state)
        for (const std::string &block : blocks(state.range(0)))
        {
            out.clear();
            Norvander::Mime::Object::ExtHeader header(block.data(), block.size());
            Norvander::Filter::String result(&out);
            header.encode(Norvander::Mime::Capabilities::standard(), &result, true);
            benchmark::DoNotOptimize(out.data());
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total(state.range(0))));
}

void GMime(benchmark::State &state)
{
    gmime_harness_init();
    for (auto _ : state)
        for (const std::string &block : blocks(state.range(0)))
            benchmark::DoNotOptimize(gmime_harness_header(block.data(), block.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total(state.range(0))));
}

} // namespace

BENCHMARK(Model)->Arg(0)->Arg(1);
BENCHMARK(GMime)->Arg(0)->Arg(1);
BENCHMARK_MAIN();

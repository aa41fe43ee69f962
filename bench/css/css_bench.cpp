// Declaration lists built from the style attributes of a 260-element mail page
// (tables, cells, links, images and text of a typical newsletter layout), in
// bytes per second on one core, beside a bare CSSlex loop over the same texts
// with its own scanner per text, as the parser does. Target: the lists at
// least half the bare scan rate.
#include "css/declarations.h"
#include "css/lexer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{

const std::vector<std::string> &styles()
{
    static const std::vector<std::string> all = []
    {
        const char *kinds[] = {
            "border-collapse:collapse;mso-table-lspace:0pt;mso-table-rspace:0pt;margin:0;padding:0;width:100%",
            "padding: 10px 20px 10px 20px; text-align: left; vertical-align: top; background-color: #FFFFFF;",
            "font-family:'Helvetica Neue',Helvetica,Arial,sans-serif;font-size:14px;line-height:21px;color:#333333",
            "display:block;border:0;outline:none;text-decoration:none;-ms-interpolation-mode:bicubic;"
            "width:100%;max-width:600px;height:auto !important",
            "color:#1a82e2 !important; text-decoration:underline; font-weight:bold",
            "background-image:url(https://cdn.example.com/img/header-bg.png);background-repeat:no-repeat;"
            "background-position:center top;background-size:cover",
            "margin: 0 0 12px 0; font-size: 16px; /* body text */ line-height: 24px; letter-spacing: 0.2px",
            "border-radius:4px;background:#e2e8f0;padding:12px 24px;font:bold 15px/1.2 Arial, sans-serif",
            "display:none;max-height:0;overflow:hidden;mso-hide:all;font-size:1px;color:#fff;opacity:0",
            "width:33.333%;min-width:120px;border-top:1px solid rgb(221,221,221);padding-top:8px",
        };
        std::vector<std::string> texts;
        for (int i = 0; i < 260; ++i)
        {
            std::string text = kinds[i % 10];
            // the pages vary their numbers from element to element
            text += ";padding-left:" + std::to_string(i % 40) + "px";
            texts.push_back(text);
        }
        return texts;
    }();
    return all;
}

int64_t pageBytes()
{
    int64_t bytes = 0;
    for (const std::string &text : styles())
        bytes += static_cast<int64_t>(text.size());
    return bytes;
}

void declarations()
{
    for (const std::string &text : styles())
    {
        Norvander::CSS::Declarations list(text);
        benchmark::DoNotOptimize(list);
    }
}

void bareScan()
{
    for (const std::string &text : styles())
    {
        void *scanner = nullptr;
        CSSlex_init(&scanner);
        CSS_scan_bytes(text.data(), static_cast<int>(text.size()), scanner);
        while (int token = CSSlex(scanner))
        {
            benchmark::DoNotOptimize(token);
            benchmark::DoNotOptimize(CSSget_text(scanner));
            benchmark::DoNotOptimize(CSSget_leng(scanner));
        }
        CSSlex_destroy(scanner);
    }
}

void Declarations(benchmark::State &state)
{
    for (auto _ : state)
        declarations();
    state.SetBytesProcessed(state.iterations() * pageBytes());
}

void BareScan(benchmark::State &state)
{
    for (auto _ : state)
        bareScan();
    state.SetBytesProcessed(state.iterations() * pageBytes());
}

/// Both taken in turns, so that they meet the same load on a shared machine; "rate" is lists / bare.
void InTurns(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> bare{}, lists{};
    for (auto _ : state)
    {
        auto start = Clock::now();
        bareScan();
        auto middle = Clock::now();
        declarations();
        lists += Clock::now() - middle;
        bare += middle - start;
    }
    double bytes = static_cast<double>(state.iterations() * pageBytes());
    state.counters["bare MB/s"] = bytes / bare.count() / 1e6;
    state.counters["lists MB/s"] = bytes / lists.count() / 1e6;
    state.counters["rate"] = bare.count() / lists.count();
}

} // namespace

BENCHMARK(Declarations);
BENCHMARK(BareScan);
BENCHMARK(InTurns);
BENCHMARK_MAIN();

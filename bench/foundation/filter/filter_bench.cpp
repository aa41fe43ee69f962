// Throughput of the filters on large bodies, each beside its reference in the
// same run: a plain memchr scan for dot-stuffing, OpenSSL's EVP_EncodeBlock for
// base64, Python's C binascii.b2a_qp for quoted-printable, zlib called directly
// for gzip, and iconv for UTF-8 validation.
#include "foundation/filter/base64encode.h"
#include "foundation/filter/child.h" // below tests/: the runner of the cross-checks
#include "foundation/filter/gunzip.h"
#include "foundation/filter/gzip.h"
#include "foundation/filter/quotedprintableencode.h"
#include "foundation/filter/smtpdecode.h"
#include "foundation/filter/smtpencode.h"
#include "foundation/filter/string.h"
#include "foundation/filter/utf8validate.h"
#include "foundation/filter/zlib.h"
#include "openssl/openssl.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <vector>

using namespace Norvander::Filter;

namespace
{

constexpr size_t bodySize = 32 << 20;

/// Counts what reaches it and keeps nothing.
class Null : public Result
{
public:
    using Result::append;
    size_t append(const char *data, size_t size, bool) override
    {
        benchmark::DoNotOptimize(data);
        bytes += size;
        return size;
    }
    size_t bytes = 0;
};

// Mail-like text: lines of 60 to 90 characters with CR LF, a few starting with a
// dot, some non-ASCII words.
const std::string &body()
{
    static const std::string text = []
    {
        std::string out;
        out.reserve(bodySize + 200);
        unsigned seed = 1;
        const char *words[] = {"the",
                               "message",
                               "relay",
                               "caf\xC3\xA9",
                               "Gr\xC3\xBC\xC3\x9F"
                               "e",
                               "delivery",
                               "a",
                               "status"};
        while (out.size() < bodySize)
        {
            seed = seed * 1103515245 + 12345;
            if ((seed >> 16) % 16 == 0) out += '.';
            size_t length = 60 + (seed >> 8) % 30, start = out.size();
            while (out.size() - start < length)
            {
                seed = seed * 1103515245 + 12345;
                out += words[(seed >> 16) % 8];
                out += ' ';
            }
            out += "\r\n";
        }
        return out;
    }();
    return text;
}

const std::string &stuffed()
{
    static const std::string text = []
    {
        std::string out;
        String sink(&out);
        {
            SMTPEncode encoder(&sink);
            encoder.append(body().data(), body().size(), true);
        }
        return out;
    }();
    return text;
}

void bytes(benchmark::State &state, size_t size)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Feeds `data` in network-read sized pieces that are not stable.
template <typename Sink> void feed(Sink &sink, const std::string &data, size_t piece = 65536)
{
    for (size_t at = 0; at < data.size(); at += piece)
        sink.append(data.data() + at, std::min(piece, data.size() - at), false);
}

// One pass of `input` through a filter that `make` builds on a counting sink; the
// filter is destroyed inside the pass, so what it holds back counts too.
template <typename Make> void filterPass(const std::string &input, Make make)
{
    Null sink;
    {
        auto filter = make(&sink);
        feed(*filter, input);
    }
    benchmark::DoNotOptimize(sink.bytes);
}

// Passes `input` through such a filter once per iteration.
template <typename Make> void through(benchmark::State &state, const std::string &input, size_t counted, Make make)
{
    for (auto _ : state)
        filterPass(input, make);
    bytes(state, counted);
}

void MemchrScan(benchmark::State &state)
{
    const std::string &text = body();
    for (auto _ : state)
    {
        size_t lines = 0;
        const char *p = text.data(), *end = p + text.size();
        while ((p = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr)
        {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
    }
    bytes(state, body().size());
}
BENCHMARK(MemchrScan)->Unit(benchmark::kMillisecond);

void DotStuffing(benchmark::State &state)
{
    for (auto _ : state)
    {
        Null sink;
        {
            SMTPEncode encoder(&sink);
            encoder.append(body().data(), body().size(), true);
        }
        benchmark::DoNotOptimize(sink.bytes);
    }
    bytes(state, body().size());
}
BENCHMARK(DotStuffing)->Unit(benchmark::kMillisecond);

void DotUnstuffing(benchmark::State &state)
{
    through(state, stuffed(), stuffed().size(),
            [](Null *sink) { return std::make_unique<SmtpDecode>(sink, [](size_t) {}); });
}
BENCHMARK(DotUnstuffing)->Unit(benchmark::kMillisecond);

void Base64Filter(benchmark::State &state)
{
    through(state, body(), body().size(), [](Null *sink) { return std::make_unique<Base64Encode>(sink); });
}
BENCHMARK(Base64Filter)->Unit(benchmark::kMillisecond);

void Base64EvpEncodeBlock(benchmark::State &state)
{
    // Bound from the OpenSSL the filters use, as the layer opened it.
    Norvander::OpenSSL::valid();
    auto encode = reinterpret_cast<int (*)(unsigned char *, const unsigned char *, int)>(
        dlsym(Norvander::OpenSSL::handle(), "EVP_EncodeBlock"));
    if (encode == nullptr)
    {
        state.SkipWithError("EVP_EncodeBlock not found");
        return;
    }
    std::vector<unsigned char> out(body().size() / 3 * 4 + 8);
    for (auto _ : state)
    {
        // The same 64 KB pieces (a multiple of 3 keeps the groups whole).
        size_t piece = 65535, written = 0;
        for (size_t at = 0; at < body().size(); at += piece)
            written += static_cast<size_t>(encode(out.data() + written,
                                                  reinterpret_cast<const unsigned char *>(body().data()) + at,
                                                  static_cast<int>(std::min(piece, body().size() - at))));
        benchmark::DoNotOptimize(written);
    }
    bytes(state, body().size());
}
BENCHMARK(Base64EvpEncodeBlock)->Unit(benchmark::kMillisecond);

void QuotedPrintableFilter(benchmark::State &state)
{
    through(state, body(), body().size(), [](Null *sink) { return std::make_unique<QuotedPrintableEncode>(sink); });
}
BENCHMARK(QuotedPrintableFilter)->Unit(benchmark::kMillisecond);

// Python times its own C encoder on the same body and reports the seconds.
void QuotedPrintablePythonB2aQp(benchmark::State &state)
{
    const char *script = "import sys, time, binascii\n"
                         "data = sys.stdin.buffer.read().replace(b'\\r\\n', b'\\n')\n"
                         "start = time.perf_counter()\n"
                         "binascii.b2a_qp(data)\n"
                         "print(time.perf_counter() - start)";
    for (auto _ : state)
    {
        std::string seconds = Child::run({"/usr/bin/python3", "-c", script}, body()).text;
        if (seconds.empty())
        {
            state.SkipWithError("python3 did not run");
            return;
        }
        state.SetIterationTime(std::stod(seconds));
    }
    bytes(state, body().size());
}
BENCHMARK(QuotedPrintablePythonB2aQp)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

const std::string &compressed()
{
    static const std::string data = []
    {
        std::string out;
        String sink(&out);
        {
            Gzip gzip(false, &sink);
            gzip.append(body().data(), body().size(), true);
        }
        return out;
    }();
    return data;
}

auto makeGzip = [](Null *sink) { return std::make_unique<Gzip>(false, sink); };
auto makeGunzip = [](Null *sink) { return std::make_unique<Gunzip>(false, sink); };

// The same work as the filters, with zlib called directly: the whole input in one
// call into one output buffer of the caller's.
void deflateDirect(std::vector<unsigned char> &out)
{
    z_stream stream{};
    Norvander::Zlib::macroDeflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body().data()));
    stream.avail_in = static_cast<uInt>(body().size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    Norvander::Zlib::deflate(&stream, Z_FINISH);
    benchmark::DoNotOptimize(stream.total_out);
    Norvander::Zlib::deflateEnd(&stream);
}

void inflateDirect(std::vector<unsigned char> &out)
{
    z_stream stream{};
    Norvander::Zlib::macroInflateInit2(&stream, 31);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed().data()));
    stream.avail_in = static_cast<uInt>(compressed().size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    Norvander::Zlib::inflate(&stream, Z_FINISH);
    benchmark::DoNotOptimize(stream.total_out);
    Norvander::Zlib::inflateEnd(&stream);
}

void GzipFilter(benchmark::State &state)
{
    through(state, body(), body().size(), makeGzip);
}
BENCHMARK(GzipFilter)->Unit(benchmark::kMillisecond);

void GzipZlibDirect(benchmark::State &state)
{
    std::vector<unsigned char> out(body().size() + 65536);
    for (auto _ : state)
        deflateDirect(out);
    bytes(state, body().size());
}
BENCHMARK(GzipZlibDirect)->Unit(benchmark::kMillisecond);

void GunzipFilter(benchmark::State &state)
{
    compressed(); // built before the clock runs
    through(state, compressed(), body().size(), makeGunzip);
}
BENCHMARK(GunzipFilter)->Unit(benchmark::kMillisecond);

void GunzipZlibDirect(benchmark::State &state)
{
    compressed();
    std::vector<unsigned char> out(body().size() + 65536);
    for (auto _ : state)
        inflateDirect(out);
    bytes(state, body().size());
}
BENCHMARK(GunzipZlibDirect)->Unit(benchmark::kMillisecond);

// The two sides above run one after the other, so a change of the machine's load
// between them shows up as overhead. Here they alternate within every iteration
// and the ratio of the summed times is reported.
template <typename Filter, typename Direct> void paired(benchmark::State &state, Filter filter, Direct direct)
{
    double filterSeconds = 0, directSeconds = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        filter();
        auto middle = std::chrono::steady_clock::now();
        direct();
        auto end = std::chrono::steady_clock::now();
        filterSeconds += std::chrono::duration<double>(middle - start).count();
        directSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["overhead_percent"] = 100.0 * (filterSeconds / directSeconds - 1.0);
}

void GunzipOverheadPaired(benchmark::State &state)
{
    compressed();
    std::vector<unsigned char> out(body().size() + 65536);
    paired(
        state, [] { filterPass(compressed(), makeGunzip); }, [&] { inflateDirect(out); });
}
BENCHMARK(GunzipOverheadPaired)->Iterations(20)->Unit(benchmark::kMillisecond);

void GzipOverheadPaired(benchmark::State &state)
{
    std::vector<unsigned char> out(body().size() + 65536);
    paired(
        state, [] { filterPass(body(), makeGzip); }, [&] { deflateDirect(out); });
}
BENCHMARK(GzipOverheadPaired)->Iterations(3)->Unit(benchmark::kMillisecond);

void Utf8ValidateFilter(benchmark::State &state)
{
    through(state, body(), body().size(), [](Null *sink) { return std::make_unique<Utf8Validate>(sink, true); });
}
BENCHMARK(Utf8ValidateFilter)->Unit(benchmark::kMillisecond);

// The wall time of the child, process start included (small against 32 MB).
void Utf8ValidateIconv(benchmark::State &state)
{
    for (auto _ : state)
    {
        Child::Output out = Child::run({"/usr/bin/iconv", "-f", "utf-8", "-t", "utf-8"}, body());
        if (out.text.size() != body().size())
        {
            state.SkipWithError("iconv did not run");
            return;
        }
        state.SetIterationTime(out.seconds);
    }
    bytes(state, body().size());
}
BENCHMARK(Utf8ValidateIconv)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

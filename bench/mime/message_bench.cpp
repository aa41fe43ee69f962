// Whole-message parse plus write-back of multipart messages: this model, GMime and python3's email package.
#include "foundation/filter/child.h"
#include "foundation/filter/string.h"
#include "gmimeharness.h"
#include "gmimemessage.h"
#include "mime/capabilities.h"
#include "mime/object.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{

// A multipart/mixed message of about `size` bytes: a text part, a quoted-printable HTML part and base64 attachments.
std::string message(size_t size)
{
    std::string text = "From: Sender Name <sender@host.example>\r\n"
                       "To: Recipient One <one@host.example>, two@host.example\r\n"
                       "Subject: Benchmark message\r\n"
                       "Date: Mon, 21 Dec 2026 02:00:00 +0000\r\n"
                       "Message-ID: <benchmark@host.example>\r\n"
                       "MIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"outer-boundary\"\r\n\r\n"
                       "This is a multi-part message in MIME format.\r\n"
                       "--outer-boundary\r\nContent-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n"
                       "--inner\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
    // Both text parts have the same length at every size, about 2 KB with the headers; only the
    // attachments below grow with `size`.
    for (int i = 0; i < 12; ++i)
        text += "A line of plain text in the body of the message, number " + std::to_string(i) + ".\r\n";
    text += "--inner\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    for (int i = 0; i < 12; ++i)
        text += "<p style=3D\"margin:0\">A paragraph of the HTML part, number " + std::to_string(i) + ".</p>\r\n";
    text += "--inner--\r\n";
    // A fixed seed gives the same bytes in every run, and it carries on from one attachment to the
    // next, so their contents differ.
    unsigned seed = 1;
    for (int attachment = 0; text.size() + 200 < size; ++attachment)
    {
        text += "--outer-boundary\r\nContent-Type: application/octet-stream; name=\"file" + std::to_string(attachment) +
                ".bin\"\r\nContent-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment; filename=\"file" +
                std::to_string(attachment) + ".bin\"\r\n\r\n";
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // 100 bytes stay free for the closing delimiter. The cap gives 262144 / 78 = 3360 lines,
        // or 262080 bytes, so the 1 MB sample gets four attachments and the smaller samples one
        // each.
        size_t budget = std::min<size_t>(size - text.size() - 100, 262144);
        for (size_t line = 0; line + 78 <= budget; line += 78)
        {
            for (int i = 0; i < 76; ++i)
            {
                // Unsigned arithmetic wraps, as this generator needs. The index comes from bit 16
                // upwards because the lowest bits repeat after short periods.
                seed = seed * 1103515245 + 12345;
                text += alphabet[(seed >> 16) % 64];
            }
            text += "\r\n";
        }
    }
    return text + "--outer-boundary--\r\n";
}

// The first call builds all three samples, before the caller's timed loop starts. Any argument
// other than 5 or 100 selects the 1 MB one.
const std::string &sample(int64_t kilobytes)
{
    static const std::string sizes[] = {message(5 * 1024), message(100 * 1024), message(1024 * 1024)};
    return sizes[kilobytes == 5 ? 0 : kilobytes == 100 ? 1 : 2];
}

// `messages` is a total, which the library divides by the measured time. Python counts one message
// per iteration because it reports its time per message.
void rates(benchmark::State &state, double messages, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(messages * static_cast<double>(bytes)));
    state.counters["messages/s"] = benchmark::Counter(messages, benchmark::Counter::kIsRate);
}

void Model(benchmark::State &state)
{
    const std::string &text = sample(state.range(0));
    std::string out;
    // clear() keeps this capacity, so the timed loop does not pay for growing the string.
    out.reserve(text.size() + 1024);
    for (auto _ : state)
    {
        out.clear();
        Norvander::Mime::Object object(text.data(), text.size());
        Norvander::Filter::String result(&out);
        object.encode(Norvander::Mime::Capabilities::standard(), &result, true);
        benchmark::DoNotOptimize(out.data());
    }
    // Compared after the loop to keep it out of the timing; `out` then holds the last iteration's
    // result.
    if (out != text) state.SkipWithError("not written back byte for byte");
    rates(state, static_cast<double>(state.iterations()), text.size());
}

// Each call writes to a new memory stream, so its growth is part of the time here, unlike in
// Model.
void GMime(benchmark::State &state)
{
    gmime_harness_init();
    const std::string &text = sample(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(gmime_harness_message(text.data(), text.size()));
    rates(state, static_cast<double>(state.iterations()), text.size());
}

// python3 parses and writes the message in a loop of its own and reports the time it took; the process start is
// not counted.
void Python(benchmark::State &state)
{
    const std::string &text = sample(state.range(0));
    // Fewer rounds for larger messages keep the work per process at 10 to 20 MB, for example 2000
    // times 5 KB or 20 times 1 MB.
    int rounds = state.range(0) == 5 ? 2000 : state.range(0) == 100 ? 200 : 20;
    const char *script = "import sys, time, email\n"
                         "data = sys.stdin.buffer.read()\n"
                         "rounds = int(sys.argv[1])\n"
                         "start = time.perf_counter()\n"
                         "for _ in range(rounds):\n"
                         "    out = email.message_from_bytes(data).as_bytes()\n"
                         "print(time.perf_counter() - start)\n";
    for (auto _ : state)
    {
        auto output = Child::run({"/usr/bin/python3", "-c", script, std::to_string(rounds)}, text);
        if (output.status != 0)
        {
            state.SkipWithError("python3 failed");
            return;
        }
        // Seconds for one message: 0.5 printed after 200 rounds counts as 2.5 ms.
        state.SetIterationTime(std::strtod(output.text.c_str(), nullptr) / rounds);
    }
    rates(state, static_cast<double>(state.iterations()), text.size());
}

} // namespace

// The arguments are kilobytes and have to match the sizes sample() knows.
BENCHMARK(Model)->Arg(5)->Arg(100)->Arg(1024);
BENCHMARK(GMime)->Arg(5)->Arg(100)->Arg(1024);
// The iteration count is fixed because each iteration starts a process; left to itself the library
// would see only the tiny time per message and ask for thousands.
BENCHMARK(Python)->Arg(5)->Arg(100)->Arg(1024)->UseManualTime()->Iterations(3);
BENCHMARK_MAIN();

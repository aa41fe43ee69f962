#include "nodeloss.h"

#include "fixtures/command.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Bench
{

namespace
{

/// How long the node is away.
constexpr double away = 20;
/// The loop's pause between an end of the program and its next start.
constexpr double pause = 1;

struct Loss
{
    std::string kind;
    size_t records = 0;
    /// Recipients with a result, and results beyond one per recipient.
    size_t resulted = 0;
    size_t twice = 0;
    /// The longest stretch without a delivery from the first delivery to the last, and from the node's return (its
    /// listeners open again) to the next delivery; seconds.
    double gap = 0;
    double back = 0;
    /// Ends of the program and the drain's length.
    int ends = 0;
    double drained = 0;
};

/// Takes every result of the success queue: how many recipients have one, and how many results there are beyond one
/// per recipient.
std::pair<size_t, size_t> results(E2e::Harness &harness, const std::string &queue)
{
    std::istringstream counts(Fixtures::run(
        "/usr/bin/python3 " KESTROM_SOURCE_DIR "/tests/fixtures/e2e-amqp.py drain '" + harness.url() + "' " + queue +
        " | /usr/bin/python3 -c \"import json, sys; r = [json.loads(json.loads(l)['body'])['recipient'] for l in "
        "sys.stdin]; print(len(set(r)), len(r) - len(set(r)))\""));
    size_t unique = 0, beyond = 0;
    counts >> unique >> beyond;
    return {unique, beyond};
}

Loss measure(Context &context, const Mix &mix, const std::string &kind, size_t count)
{
    E2e::Harness &harness = context.harness;
    Kestrom &program = context.kestrom;
    Loss loss{kind, count};
    program.fill(count, mix);
    const size_t base = delivered(harness);
    // a delivery's time, by the sinks' counts as often as they can be read
    std::vector<double> times;
    size_t last = base;
    auto sample = [&]
    {
        const size_t now = delivered(harness);
        if (now > last) times.push_back(Bench::now());
        last = now;
    };
    const double start = now();
    program.start(mix, context.options.extra);
    double killed = -1, ended = -1, returned = -1;
    std::future<bool> restarting;
    bool done = E2e::waitFor(
        [&]
        {
            sample();
            // a fifth of the drain first
            if (killed < 0 && last >= base + count / 5)
            {
                killed = now();
                if (harness.broker().kill() != 0) throw std::runtime_error("the node could not be killed");
            }
            if (killed >= 0 && returned < 0 && !restarting.valid() && now() >= killed + away)
                restarting = std::async(std::launch::async, [&harness] { return harness.broker().restart(); });
            if (restarting.valid() && restarting.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            {
                if (!restarting.get()) throw std::runtime_error("the node did not start again");
                returned = now();
            }
            // the restart loop
            if (ended < 0 && !program.program().child().running())
            {
                ended = now();
                ++loss.ends;
            }
            if (ended >= 0 && now() >= ended + pause)
            {
                ended = -1;
                try
                {
                    program.start(mix, context.options.extra);
                }
                catch (const std::runtime_error &)
                {
                    // a start that ends at once, the node being away, is gone before it joins the CPU group
                }
            }
            return returned >= 0 && last >= base + count;
        },
        120 + away + double(count) / 200);
    if (restarting.valid()) restarting.wait();
    loss.drained = now() - start;
    // its last results published before they are read (Kestrom::stop drops them)
    program.program().stop();
    if (done)
        std::tie(loss.resulted, loss.twice) = results(harness, "success" + std::string(mix.quorum ? "-quorum" : ""));
    program.stop();
    if (!done)
        throw std::runtime_error("node loss, " + kind + ": " + std::to_string(last - base) + " of " +
                                 std::to_string(count) + " delivered in time");
    for (size_t index = 1; index < times.size(); ++index)
        loss.gap = std::max(loss.gap, times[index] - times[index - 1]);
    auto next = std::find_if(times.begin(), times.end(), [returned](double at) { return at >= returned; });
    loss.back = next == times.end() ? -1 : *next - returned;
    return loss;
}

} // namespace

void nodeloss(Context &context)
{
    const size_t count = context.options.scaled(20000);
    printf("Node loss: %zu records of 1 KB drained while the program's broker node is killed for %.0f s a fifth of "
           "the way in and started again on its data; the program under a loop that starts it again %.0f s after "
           "it ends\n\n",
           count, away, pause);
    printf("| %-36s | %7s | %5s | %7s | %-12s | %-14s | %-15s | %4s |\n", "outbox", "records", "lost", "twice",
           "drained in", "longest gap", "node back to", "ends");
    printf("| %-36s | %7s | %5s | %7s | %-12s | %-14s | %-15s | %4s |\n", "", "", "", "", "", "", "next delivery", "");
    fflush(stdout);
    Mix classic, quorum;
    quorum.quorum = true;
    std::vector<Loss> losses;
    for (const auto &[mix, kind] :
         {std::pair{classic, "classic (the main case)"}, std::pair{quorum, "quorum (every queue a quorum queue)"}})
    {
        Loss loss = measure(context, mix, kind, count);
        printf("| %-36s | %7zu | %5zu | %7zu | %10.1f s | %12.1f s | %13.1f s | %4d |\n", loss.kind.c_str(),
               loss.records, loss.records - std::min(loss.records, loss.resulted), loss.twice, loss.drained, loss.gap,
               loss.back, loss.ends);
        fflush(stdout);
        losses.push_back(loss);
    }
    printf("\n");
    bool none = true;
    for (const Loss &loss : losses)
        none = none && loss.resulted >= loss.records;
    context.goals.push_back(std::string("no record lost when the broker's node is killed for 20 s (node loss): ") +
                            (none ? "met" : "MISSED"));
    fflush(stdout);
}

} // namespace Bench

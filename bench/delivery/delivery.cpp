/*
 * The delivery benchmark, side by side, in one run inside the end-to-end harness's namespace (root): the sink
 * ceiling (smtp-source with connection reuse), then the program with its broker and a private Postfix instance,
 * each draining a pre-filled queue into the same four counting sinks, through the same zone (unbound), with the same
 * messages, recipients and connection policy. The system under test (the program with its broker, or Postfix)
 * runs on the first eight cores, the sinks, the zone server and the feeders on the others; each system's CPU time is
 * counted in a cgroup of its own. Each measured drain says on which cores every part ran and how busy the cores
 * were; the sink ceiling and Postfix's rate are held against earlier runs on the same cores (a history file beside
 * the driver), and one that falls far from them says so, since a pair of runs is only read right with its noise.
 *
 *   delivery_bench [--quick] [--scale=F] [--runs=R] [--deadline=SECONDS] [--no-postfix] [--only=KEY,...]
 *                  [--concurrency=N] [--reuse=N] [--queue-version=V] [--option=...] [--history=FILE]
 *                  [--other=PROGRAM]
 *
 * The driver runs under a supervisor process that ends it at the deadline and then ends what it leaves (the
 * Postfix master, the sendmail feeder, the broker) and removes its cgroups and directories.
 */
#include "cases.h"
#include "common/goal.h"
#include "latency.h"
#include "memory.h"
#include "nodeloss.h"
#include "signing.h"

#include "fixtures/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace Bench;
using E2e::Harness;

/**
 * One throughput case: a mix and a count; the first is the main case, the others vary one thing each. The main case
 * has the full count; the variations have less, so that the whole run (Postfix's intake through sendmail and its
 * drain are slow) stays within about half an hour.
 */
struct Case
{
    const char *key;
    const char *name;
    Mix mix;
    size_t count;
    /// Postfix has no transient queue: that case is the program's alone.
    bool postfix;
    /// Every sending domain with a signing key of its own (the program's alone; Postfix signs nothing).
    bool signing;
    /// The keys come in the records ("dkim"), not from the settings.
    bool recordKeys = false;
};

const std::vector<Case> cases = {
    {"main", "1 KB, 100 domains, 4 IPs", {1024, 100, 4, true}, 100000, true, false},
    // every queue a quorum queue, the outbox and result queues made so beforehand: side by side with the main case
    {"main-quorum", "main, quorum outbox", {1024, 100, 4, true, false, true}, 100000, false, false},
    {"50kb", "50 KB", {50 * 1024, 100, 4, true}, 10000, true, false},
    {"1domain", "1 domain", {1024, 1, 4, true}, 5000, true, false},
    {"10000domains", "10,000 domains", {1024, 10000, 4, true}, 5000, true, false},
    {"1ip", "1 sending IP", {1024, 100, 1, true}, 5000, true, false},
    {"transient", "transient", {1024, 100, 4, false}, 5000, false, false},
    // the same two with the delayed and parking queues of earlier versions, side by side with the quorum default
    {"main-classic", "main, classic queues", {1024, 100, 4, true, true}, 100000, false, false},
    {"transient-classic", "transient, classic queues", {1024, 100, 4, false, true}, 5000, false, false},
    {"dkim", "DKIM on", {1024, 100, 4, true}, 100000, false, true},
    // the same keys, each record carrying its own: read and checked once each, then the signature alone
    {"dkim-records", "DKIM, record keys", {1024, 100, 4, true}, 100000, false, true, true},
};

/// The zone serves as many domains as the widest case needs.
size_t widest()
{
    size_t domains = 0;
    for (const Case &one : cases)
        domains = std::max(domains, one.mix.domains);
    return domains;
}

/// The established connections to port 25 by source address ("127.0.0.2 20, ..."), from ss.
std::string sources()
{
    std::istringstream lines(Fixtures::run("ss -Htn state established '( dport = :25 )'"));
    std::map<std::string, size_t> counts;
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        std::string received, sent, local;
        fields >> received >> sent >> local;
        if (!local.empty()) ++counts[local.substr(0, local.rfind(':'))];
    }
    std::string text;
    for (const auto &[address, count] : counts)
        text += (text.empty() ? "" : ", ") + address + " " + std::to_string(count);
    return text.empty() ? "none" : text;
}

/// One system's runs of a case.
struct Figures
{
    std::vector<double> rates;
    std::vector<double> cpu;
    /// Seconds from the start (kestrom) or the release (Postfix) to the first delivered message.
    std::vector<double> first;
    /// Connections by source address half-way through the first measured run.
    std::string sources;
    /// The broker's account of the first measured run's drain (the program's main case).
    std::string broker;
    /// The measured runs' messages, and the deliveries beyond them (a message delivered twice).
    Answers answers;
    /// Each measured run's cores and their load.
    std::vector<std::string> cores;
    /// The same runs of the other builds, when the system has more than one (`System::variants`).
    std::vector<Figures> others;
};

std::string number(double value)
{
    char text[32];
    snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.2f", value);
    return text;
}

/// Two builds' runs side by side: the medians of CPU per 1,000 messages and of msg/s, their ratios (the second over
/// the first) and in how many runs the second was the dearer.
std::string turns(const Figures &first, const Figures &second)
{
    size_t dearer = 0;
    for (size_t run = 0; run < first.cpu.size() && run < second.cpu.size(); ++run)
        dearer += second.cpu[run] > first.cpu[run] ? 1 : 0;
    char text[256];
    snprintf(text, sizeof text,
             "CPU s per 1,000 messages %.3f against %.3f (%.3fx, the dearer in %zu of %zu runs), msg/s %.0f against "
             "%.0f (%.3fx), medians",
             median(second.cpu), median(first.cpu), median(second.cpu) / median(first.cpu), dearer,
             std::min(first.cpu.size(), second.cpu.size()), median(second.rates), median(first.rates),
             median(second.rates) / median(first.rates));
    return text;
}

/// How the runs of a case differ between the systems: the fill (untimed), the start of the drain, and what ends it.
struct System
{
    const char *name;
    const CpuGroup &cpu;
    std::function<void(const Mix &mix, size_t count)> fill;
    std::function<void(const Mix &mix)> start;
    std::function<void()> stop;
    /// Builds of the system that take turns within each run (the program and `--other`), and how one is picked
    /// before its fill.
    size_t variants = 1;
    std::function<void(size_t variant)> choose = [](size_t) {};
};

/// The program's build for a turn: the one the driver was given (KESTROM_E2E_PROGRAM or its own), or `--other`.
void build(const Options &options, size_t variant)
{
    static const std::string given = getenv("KESTROM_E2E_PROGRAM") != nullptr ? getenv("KESTROM_E2E_PROGRAM") : "";
    const std::string &program = variant == 0 ? given : options.other;
    if (program.empty())
        unsetenv("KESTROM_E2E_PROGRAM");
    else
        setenv("KESTROM_E2E_PROGRAM", program.c_str(), 1);
}

/**
 * What a fill leaves the system to do (the broker writing and settling what it took in, Postfix's daemons ending
 * their intake) is no part of the drain that follows: the drain starts once the system's group used under a tenth of
 * a core for half a second, or after 20 s. The seconds it waited.
 */
double settle(const CpuGroup &group)
{
    double begun = now(), mark = begun, used = group.seconds();
    E2e::waitFor(
        [&]
        {
            double at = now();
            if (at - mark < 0.5) return false;
            double since = group.seconds();
            bool idle = (since - used) / (at - mark) < 0.1;
            mark = at;
            used = since;
            return idle;
        },
        20);
    return now() - begun;
}

/**
 * 1 warm-up and the runs: each fills the queue, lets the system settle, then times the drain until the sinks count
 * it all. With builds that take turns, each makes every run in turn: a pair of them meets the same minute of a
 * shared machine, where separate drivers minutes apart meet different neighbours.
 */
Figures measure(Context &context, const Case &one, size_t count, const System &system, BrokerProbe *probe = nullptr)
{
    Figures all;
    all.others.resize(system.variants - 1);
    for (int run = 0; run <= context.options.runs; ++run)
        for (size_t variant = 0; variant < system.variants; ++variant)
        {
            Figures &figures = variant == 0 ? all : all.others[variant - 1];
            system.choose(variant);
            double filling = now();
            system.fill(one.mix, count);
            std::string which = (run == 0 ? "warm-up" : "run " + std::to_string(run)) +
                                (variant == 0 ? "" : " of build " + std::to_string(variant + 1));
            fprintf(stderr, "%s %s, %s: filled in %.1f s,", system.name, one.key, which.c_str(), now() - filling);
            fprintf(stderr, " settled in %.1f s,", settle(system.cpu));
            size_t base = delivered(context.harness);
            if (probe != nullptr && run == 1 && variant == 0) probe->begin();
            double cpu = system.cpu.seconds();
            context.watch->begin();
            double start = now(), first = -1;
            system.start(one.mix);
            bool sampled = false;
            bool done = E2e::waitFor(
                [&]
                {
                    size_t sofar = delivered(context.harness);
                    if (first < 0 && sofar > base) first = now() - start;
                    if (run == 1 && figures.sources.empty() && sofar >= base + count / 2) figures.sources = sources();
                    if (run > 0 && !sampled && sofar >= base + count / 2)
                    {
                        context.watch->sample();
                        sampled = true;
                    }
                    return sofar >= base + count;
                },
                60 + double(count) / 200);
            double seconds = now() - start;
            double used = system.cpu.seconds() - cpu;
            std::string load = context.watch->end(used);
            if (probe != nullptr && run == 1 && variant == 0) figures.broker = probe->end();
            system.stop();
            size_t sunk = delivered(context.harness) - base;
            if (!done)
                throw std::runtime_error(std::string(system.name) + ": " + std::to_string(sunk) + " of " +
                                         std::to_string(count) + " delivered in time");
            fprintf(stderr, " drained in %.1f s\n", seconds);
            // the first run warms up
            if (run == 0) continue;
            figures.answers.requests += long(count);
            figures.answers.wrong += long(sunk - count);
            figures.rates.push_back(double(count) / seconds);
            figures.cpu.push_back(used * 1000 / double(count));
            figures.first.push_back(first);
            char exact[64];
            snprintf(exact, sizeof exact, "%.3f s CPU per 1,000 messages, %.0f msg/s; ", used * 1000 / double(count),
                     double(count) / seconds);
            figures.cores.push_back(which + ": " + exact + load);
        }
    system.choose(0);
    return all;
}

/// smtp-source with connection reuse (-d) into the four sinks at once, 20 sessions each.
void ceiling(Context &context)
{
    size_t each = context.options.scaled(100000) / E2e::domains.size();
    std::vector<double> rates;
    std::vector<std::string> loads;
    for (int run = 0; run <= context.options.runs; ++run)
    {
        size_t base = delivered(context.harness);
        std::string command;
        for (size_t index = 0; index < E2e::domains.size(); ++index)
            command += "/usr/sbin/smtp-source -d -s 20 -m " + std::to_string(each) + " -l 1024 -f s@m1.test -t r@" +
                       E2e::domains[index] + " " + context.harness.sink(index).address() + ":25 & ";
        context.watch->begin();
        double start = now();
        Fixtures::run(command + "wait");
        double seconds = until(context.harness, base + each * E2e::domains.size(), start, 60);
        if (seconds < 0) throw std::runtime_error("the sinks did not count smtp-source's messages");
        if (run > 0) rates.push_back(double(each * E2e::domains.size()) / seconds);
        if (run > 0) loads.push_back("run " + std::to_string(run) + ": " + context.watch->end(0));
    }
    context.ceiling = median(rates);
    printf("sink ceiling: %s msg/s (spread %s), %zu messages of 1 KB from smtp-source -d -s 20 into the four "
           "counting sinks\n",
           number(context.ceiling).c_str(), spread(rates).c_str(), each * E2e::domains.size());
    for (const std::string &load : loads)
        printf("  %s\n", load.c_str());
    std::string usual = context.history->note("ceiling", "the sink ceiling", context.ceiling);
    if (!usual.empty()) printf("  noise: %s\n", usual.c_str());
    printf("\n");
    context.goals.push_back(std::string("sink ceiling above 20,000 msg/s: ") +
                            (context.ceiling >= 20000 ? "yes" : "NO, the figures below are bounded by the sinks"));
    fflush(stdout);
}

void throughput(Context &context)
{
    printf("Delivered msg/s from a pre-filled queue, 1 warm-up + %d runs each: median (spread); CPU s per 1,000 "
           "messages: the program with its broker, all Postfix processes.\n"
           "The main case first; each further case changes one thing of it (not the full cross product).\n\n",
           context.options.runs);
    printf("| %-26s | %7s | %-22s | %-22s | %7s | %-13s | %-13s |\n", "case", "count", "kestrom msg/s", "Postfix msg/s",
           "ratio", "CPU kestrom", "CPU Postfix");
    printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(28, '-').c_str(), std::string(9, '-').c_str(),
           std::string(24, '-').c_str(), std::string(24, '-').c_str(), std::string(9, '-').c_str(),
           std::string(15, '-').c_str(), std::string(15, '-').c_str());
    fflush(stdout);
    std::vector<std::string> notes;
    double mainRate = 0, mainCpu = 0;
    /// CPU s per 1,000 messages signed with the settings' keys, 0 before that case ran.
    double settingsKeysCpu = 0;
    for (const Case &one : cases)
    {
        if (!context.options.selected("throughput") && !context.options.selected(one.key)) continue;
        size_t count = context.options.scaled(one.count);
        Kestrom &program = context.kestrom;
        // the machine's own signing rate in the same run, measured while nothing else runs on the tested cores
        double signs = 0;
        if (one.signing)
        {
            if (one.recordKeys)
                addRecordKeys(context.harness, program, one.mix);
            else
                addSigningKeys(context.harness, program, one.mix);
            signs = signingRate(context.cores);
        }
        Figures ours = measure(context, one, count,
                               {"kestrom", context.kestromCpu,
                                [&program](const Mix &mix, size_t messages) { program.fill(messages, mix); },
                                [&](const Mix &mix) { program.start(mix, context.options.extra); },
                                [&program] { program.stop(); }, context.options.other.empty() ? 1u : 2u,
                                [&context](size_t variant) { build(context.options, variant); }},
                               std::string(one.key) == "main" || std::string(one.key) == "main-classic" ||
                                       std::string(one.key) == "main-quorum"
                                   ? context.probe
                                   : nullptr);
        std::string signedCopy = one.signing ? checkSigned(context.harness, program, one.mix) : "";
        if (one.signing) removeSigningKeys(program);
        Figures theirs;
        bool compared = one.postfix && context.postfix != nullptr;
        Postfix *postfix = context.postfix;
        if (compared)
            theirs = measure(context, one, count,
                             {"postfix", context.postfixCpu,
                              [postfix](const Mix &mix, size_t messages) { postfix->fill(messages, mix); },
                              [postfix](const Mix &) { postfix->release(); }, [] {}});
        auto cell = [](const Figures &figures)
        {
            if (figures.rates.empty()) return std::string("-");
            return number(median(figures.rates)) + " (" + spread(figures.rates) + ")";
        };
        double ratio = compared ? median(ours.rates) / median(theirs.rates) : 0;
        printf("| %-26s | %7zu | %-22s | %-22s | %7s | %-13s | %-13s |\n",
               (std::string(one.name) + (one.postfix ? "" : " (kestrom only)")).c_str(), count, cell(ours).c_str(),
               cell(theirs).c_str(), compared ? (number(ratio) + "x").c_str() : "-", number(median(ours.cpu)).c_str(),
               compared ? number(median(theirs.cpu)).c_str() : "-");
        fflush(stdout);
        notes.push_back(std::string(one.name) + ": connections half-way by source address: kestrom " + ours.sources +
                        (compared ? "; Postfix " + theirs.sources : "") + ". First delivery after " +
                        number(median(ours.first)) + " s (kestrom, from its start)" +
                        (compared ? ", " + number(median(theirs.first)) + " s (Postfix, from the release)" : ""));
        for (const std::string &load : ours.cores)
            notes.push_back(std::string(one.name) + ", kestrom " + load);
        for (const Figures &other : ours.others)
        {
            for (const std::string &load : other.cores)
                notes.push_back(std::string(one.name) + ", kestrom " + load);
            notes.push_back(std::string(one.name) + ", build 2 (" + context.options.other +
                            ") against build 1: " + turns(ours, other));
        }
        for (const std::string &load : theirs.cores)
            notes.push_back(std::string(one.name) + ", Postfix " + load);
        if (compared)
        {
            std::string usual =
                context.history->note(std::string("postfix-") + one.key,
                                      "Postfix's rate (" + std::string(one.name) + ")", median(theirs.rates));
            if (!usual.empty()) notes.push_back("noise: " + usual + "; its ratio reads that much apart");
        }
        if (!ours.broker.empty()) notes.push_back(std::string(one.name) + ", run 1's drain:\n" + ours.broker);
        double rate = median(ours.rates);
        if (one.signing)
        {
            notes.push_back(std::string(one.name) + ": " + signedCopy + "; openssl speed -multi " +
                            std::to_string(CPU_COUNT(&context.cores.tested)) + " rsa2048 on " +
                            context.cores.testedList + ": " + number(signs) + " sign/s");
            // without the main case in this run only the signing rate bounds the goal
            double bound = mainRate > 0 ? std::min(signs, mainRate) : signs;
            context.goals.push_back(
                "DKIM case at least 80% of the lower of openssl's signing rate (" + number(signs) + " sign/s)" +
                (mainRate > 0 ? " and the main case (" + number(mainRate) + " msg/s)" : " (main case not run)") + ": " +
                verdict(rate >= 0.8 * bound, ours.answers) + ", " + number(rate) + " msg/s, " +
                number(100 * rate / bound) + "% of " + number(bound));
        }
        if (std::string(one.key) == "dkim") settingsKeysCpu = median(ours.cpu);
        if (one.recordKeys)
            context.goals.push_back(
                "CPU per 1,000 messages with the keys in the records at most twice that with the settings' keys: " +
                (settingsKeysCpu > 0
                     ? verdict(median(ours.cpu) <= 2 * settingsKeysCpu, ours.answers) + ", " +
                           number(median(ours.cpu)) + " s against " + number(settingsKeysCpu) + " s"
                     : std::string("not compared (the dkim case did not run), ") + number(median(ours.cpu)) + " s"));
        if (std::string(one.key) == "10000domains" && compared)
            context.goals.push_back("at least 5 times Postfix (10,000 domains): " +
                                    verdict(ratio >= 5, ours.answers + theirs.answers) + ", " + number(ratio) + "x");
        if (std::string(one.key) == "main-quorum")
            context.goals.push_back(
                "quorum outbox at least 70% of the classic outbox's msg/s (main case): " +
                (mainRate > 0 ? verdict(rate >= 0.7 * mainRate, ours.answers) + ", " + number(rate) + " msg/s, " +
                                    number(100 * rate / mainRate) + "% of " + number(mainRate) + "; CPU per 1,000 " +
                                    number(median(ours.cpu)) + " s against " + number(mainCpu) + " s"
                              : std::string("not compared (the main case did not run), ") + number(rate) + " msg/s"));
        if (std::string(one.key) != "main") continue;
        mainRate = rate;
        mainCpu = median(ours.cpu);
        context.goals.push_back("CPU per 1,000 messages, the program with its broker, at most 0.35 s (main case): " +
                                verdict(median(ours.cpu) <= 0.35, ours.answers) + ", " + number(median(ours.cpu)) +
                                " s");
        context.goals.push_back("at least 20,000 msg/s of 1 KB (main case): " + verdict(rate >= 20000, ours.answers) +
                                ", " + number(rate) + " msg/s");
        if (compared)
            context.goals.push_back("at least 10 times Postfix (main case): " +
                                    verdict(ratio >= 10, ours.answers + theirs.answers) + ", " + number(ratio) + "x");
    }
    printf("\n");
    for (const std::string &note : notes)
        printf("%s\n", note.c_str());
    printf("\n");
    fflush(stdout);
}

/// The report's sections in order, one line each.
const std::vector<std::pair<std::string, Section>> sections = {
    {"ceiling", ceiling}, {"throughput", throughput}, {"memory", memory}, {"latency", latency}, {"nodeloss", nodeloss},
};

/// The program's further options for the header, or nothing.
std::string extra(const Options &options)
{
    std::string text;
    for (const std::string &option : options.extra)
        text += " " + option;
    return text.empty() ? text : "; with" + text;
}

std::string usage(const char *program)
{
    return std::string("usage: ") + program +
           " [--quick] [--scale=F] [--runs=R] [--deadline=SECONDS] [--no-postfix] [--only=KEY,...]\n"
           "       [--concurrency=N] [--reuse=N] [--queue-version=V] [--option=...] [--history=FILE] "
           "[--other=PROGRAM]\n"
           "  --quick       counts at 1/20 and 2 runs, for a check of a few minutes\n"
           "  --scale=F     every count times F (default 1: 100,000 for the main case, 10,000 of 50 KB, 5,000 for\n"
           "                the others)\n"
           "  --runs=R      measured runs after the warm-up (default 5)\n"
           "  --deadline=S  the driver and everything it started end after S seconds (default 2700)\n"
           "  --concurrency=N, --reuse=N  connections per address and destination (20), messages per connection\n"
           "                (100), on both systems\n"
           "  --queue-version=V  the broker's classic queues' storage version, set by policy (default 2, as\n"
           "                scripts/run sets it; 1 is the broker's own default)\n"
           "  --option=O    one more option of the program (repeatable), for a closer look\n"
           "  --history=F   where the sink ceiling and Postfix's rates of earlier runs are kept, to say when a run's\n"
           "                fall far from them (default delivery_bench.history beside the driver; empty: nowhere)\n"
           "  --other=P     another build of the program: it makes every run of the program's cases in turn with the\n"
           "                first (KESTROM_E2E_PROGRAM, else the driver's own), and a note compares the two\n"
           "  --only=KEYS   sections and cases to run: ceiling, throughput and its cases main, 50kb, 1domain,\n"
           "                10000domains, 1ip, transient, main-classic, transient-classic (the delayed and parking\n"
           "                queues classic, as earlier versions declared them), main-quorum (every queue a quorum\n"
           "                queue, the outbox and result queues made so beforehand), dkim, dkim-records; memory;\n"
           "                latency; nodeloss (last: it kills the broker's node)\n";
}

/// The driver itself, in the supervised process: its exit status.
int drive(const Options &options)
{
    double begun = now();
    Layout cores = layout();
    const Policy &policy = options.policy;
    Harness::extraDomains = widest();
    Harness::unbound = true;
    // the broker starts with the harness and inherits the tested cores; the others follow the driver to the rest
    sched_setaffinity(0, sizeof cores.tested, &cores.tested);
    Harness &harness = Harness::instance();
    sched_setaffinity(0, sizeof cores.rest, &cores.rest);
    if (!harness.error.empty())
    {
        fprintf(stderr, "the harness did not start: %s\n", harness.error.c_str());
        return 1;
    }
    Leftover::directory(harness.dir);
    Leftover::directory(harness.broker().dir);
    int status = 0;
    try
    {
        pid_t broker = pid_t(std::stol(Fixtures::readFile(harness.broker().dir + "/beam.pid")));
        pid_t epmd = pid_t(std::stol(Fixtures::readFile(harness.broker().dir + "/epmd.pid")));
        Leftover::process(broker);
        pin(getpid(), cores.rest);
        pin(broker, cores.tested);
        pin(epmd, cores.tested);
        queueVersion(harness, options.queueVersion);
        for (size_t index = 0; index < E2e::domains.size(); ++index)
            harness.sink(index).startCounting();

        CpuGroup kestromCpu("kestrom");
        CpuGroup postfixCpu("postfix");
        kestromCpu.add(broker);
        kestromCpu.add(epmd);
        E2e::Program::settings(Kestrom::settings(policy));
        Kestrom kestrom(harness, cores, kestromCpu);
        kestrom.declare();
        // every address towards every mail exchanger at the limit
        size_t total = E2e::sources.size() * E2e::domains.size() * policy.concurrency;
        std::unique_ptr<Postfix> instance;
        if (options.postfix)
        {
            instance = std::make_unique<Postfix>(harness.dir + "/postfix", policy, std::max<size_t>(total, 400));
            instance->start(cores, postfixCpu);
        }

        printf("cores %ld: system under test (kestrom with its RabbitMQ node and epmd, or Postfix) on %s; sinks, "
               "unbound, smtp-source and the feeders on %s\n",
               sysconf(_SC_NPROCESSORS_ONLN), cores.testedList.c_str(), cores.restList.c_str());
        printf("CPU time: %s, one cgroup per system\n", CpuGroup::kind().c_str());
        printf("connection policy on both: at most %zu connections per sending address and destination (kestrom: "
               "per mail exchanger group and per remote IP; Postfix: per transport and domain), %zu messages per "
               "connection, idle connections kept %zu s, no rate limits, TLS off, DKIM off but in the dkim case, "
               "attempt logs in files\n",
               policy.concurrency, policy.reuse, policy.idle);
        printf("  kestrom (global capacity rule): domain_maxconnections = ip_maxconnections = %zu, "
               "connection_maxmessages = %zu, connection_maxidletime = %zu, security = never, rabbitmq-consumers = 2, "
               "rabbitmq-publishers = 2, "
               "smtp-threads = 6 (one per tested core in the dkim case), persistent messages and durable queues "
               "(transient case apart)%s; the broker's classic queues at storage version %s (policy), its disk alarm "
               "at 1 MB free\n",
               policy.concurrency, policy.reuse, policy.idle, extra(options).c_str(), options.queueVersion.c_str());
        if (instance)
        {
            std::istringstream lines(instance->settings());
            printf("  Postfix main.cf:");
            for (std::string line; std::getline(lines, line);)
                printf(" %s;", line.c_str());
            printf("\n  Postfix's queue is filled through sendmail under defer_transports once per case; its later "
                   "runs restore that queue (copied back, postsuper -s) before the defer is lifted\n");
        }
        printf("\n");
        fflush(stdout);

        BrokerProbe probe(harness, broker);
        Watch watch(cores);
        History history(options.history, cores);
        Context context{harness,    cores, options, policy, kestrom, instance.get(), kestromCpu,
                        postfixCpu, {},    0,       &probe, &watch,  &history};
        for (const auto &[key, section] : sections)
        {
            bool picked = options.selected(key);
            for (const Case &one : cases)
                picked = picked || (key == "throughput" && options.selected(one.key));
            if (picked) section(context);
        }
        printf("Goals:\n");
        for (const std::string &goal : context.goals)
            printf("- %s\n", goal.c_str());
        printf("\nelapsed: %.0f s\n", now() - begun);
        fflush(stdout);
        instance.reset();
    }
    catch (const std::exception &failure)
    {
        fprintf(stderr, "%s\n", failure.what());
        status = 1;
    }
    harness.stop();
    return status;
}

/// The items the driver announced that still stand.
struct Leftovers
{
    std::set<std::string> directories, groups;
    std::set<pid_t> processes;

    void read(const std::string &line)
    {
        size_t blank = line.find(' ');
        if (blank == std::string::npos) return;
        std::string kind = line.substr(0, blank), value = line.substr(blank + 1);
        if (kind == "directory")
            directories.insert(value);
        else if (kind == "group")
            groups.insert(value);
        else if (kind == "process")
            processes.insert(pid_t(std::stol(value)));
        else if (kind == "ended")
            processes.erase(pid_t(std::stol(value)));
    }

    /// After the driver died: its daemons and process groups end, then its groups and directories go.
    void clean()
    {
        for (pid_t pid : processes)
        {
            if (pid < 0)
            {
                kill(pid, SIGKILL);
                continue;
            }
            kill(pid, SIGTERM);
            if (!E2e::waitFor([pid] { return kill(pid, 0) != 0; }, 10)) kill(pid, SIGKILL);
        }
        for (const std::string &group : groups)
        {
            std::string root = std::filesystem::path(group).parent_path().string();
            E2e::waitFor(
                [&]
                {
                    std::istringstream procs(Fixtures::readFile(group + "/cgroup.procs"));
                    for (std::string pid; procs >> pid;)
                        std::ofstream(root + "/cgroup.procs") << pid << std::flush;
                    return rmdir(group.c_str()) == 0 || errno == ENOENT;
                },
                10);
        }
        std::error_code failed;
        for (const std::string &directory : directories)
            std::filesystem::remove_all(directory, failed);
    }
};

volatile sig_atomic_t interrupted = 0;
void interrupt(int)
{
    interrupted = 1;
}

/// Runs the driver in a child and ends it at the deadline (or at SIGINT/SIGTERM); the driver's exit status.
int supervise(const Options &options)
{
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("no pipe to the driver");
    fflush(stdout);
    pid_t driver = fork();
    if (driver < 0) throw std::runtime_error("cannot fork the driver");
    if (driver == 0)
    {
        close(channel[0]);
        signal(SIGINT, SIG_DFL);
        Leftover::channel = channel[1];
        int status = drive(options);
        fflush(stdout);
        _exit(status);
    }
    close(channel[1]);
    signal(SIGINT, interrupt);
    signal(SIGTERM, interrupt);
    Leftovers leftovers;
    std::string pending;
    double deadline = now() + options.deadline;
    bool ended = false, expired = false;
    while (!ended)
    {
        pollfd wait{channel[0], POLLIN, 0};
        double left = deadline - now();
        if ((left <= 0 || interrupted) && !expired)
        {
            fprintf(stderr, "delivery_bench: %s; the driver is ended\n",
                    interrupted ? "interrupted"
                                : ("the deadline of " + std::to_string(options.deadline) + " s passed").c_str());
            kill(driver, SIGKILL);
            expired = true;
        }
        int ready = poll(&wait, 1, expired ? 1000 : int(std::min(left, 1.0) * 1000) + 1);
        if (ready <= 0) continue;
        char buffer[4096];
        ssize_t got = read(channel[0], buffer, sizeof buffer);
        if (got <= 0)
        {
            ended = true;
            continue;
        }
        pending.append(buffer, size_t(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            leftovers.read(pending.substr(0, end));
    }
    int status = 0;
    waitpid(driver, &status, 0);
    bool clean = WIFEXITED(status) && !expired;
    if (!clean) leftovers.clean();
    return clean ? WEXITSTATUS(status) : 1;
}

} // namespace

namespace Bench
{

bool Options::selected(const std::string &key) const
{
    if (only.empty()) return true;
    return std::find(only.begin(), only.end(), key) != only.end();
}

size_t Options::scaled(size_t count) const
{
    return std::max<size_t>(100, size_t(std::llround(double(count) * scale)));
}

} // namespace Bench

int main(int argc, char **argv)
{
    Options options;
    std::error_code unknown;
    options.history =
        (std::filesystem::read_symlink("/proc/self/exe", unknown).parent_path() / "delivery_bench.history").string();
    for (int index = 1; index < argc; ++index)
    {
        std::string argument = argv[index];
        auto value = [&argument](const char *prefix)
        {
            size_t length = strlen(prefix);
            return argument.compare(0, length, prefix) == 0 ? argument.substr(length) : std::string();
        };
        if (argument == "--help")
        {
            printf("%s", usage(argv[0]).c_str());
            return 0;
        }
        if (argument == "--quick")
        {
            options.scale = 0.05;
            options.runs = 2;
        }
        else if (!value("--scale=").empty())
            options.scale = std::stod(value("--scale="));
        else if (!value("--runs=").empty())
            options.runs = std::stoi(value("--runs="));
        else if (!value("--deadline=").empty())
            options.deadline = unsigned(std::stoul(value("--deadline=")));
        else if (argument == "--no-postfix")
            options.postfix = false;
        else if (!value("--concurrency=").empty())
            options.policy.concurrency = std::stoul(value("--concurrency="));
        else if (!value("--reuse=").empty())
            options.policy.reuse = std::stoul(value("--reuse="));
        else if (!value("--queue-version=").empty())
            options.queueVersion = value("--queue-version=");
        else if (!value("--option=").empty())
            options.extra.push_back(value("--option="));
        else if (!value("--other=").empty())
            options.other = value("--other=");
        else if (argument.rfind("--history=", 0) == 0)
            options.history = value("--history=");
        else if (!value("--only=").empty())
        {
            std::istringstream keys(value("--only="));
            for (std::string key; std::getline(keys, key, ',');)
                options.only.push_back(key);
        }
        // the options scripts/bench gives every benchmark are not ours
        else if (argument.rfind("--benchmark_", 0) != 0)
        {
            fprintf(stderr, "%s", usage(argv[0]).c_str());
            return 2;
        }
    }
    if (geteuid() != 0)
    {
        // scripts/bench runs every benchmark; this one needs its own namespaces
        printf("delivery_bench: skipped, it needs root\n");
        return 0;
    }
    try
    {
        return supervise(options);
    }
    catch (const std::exception &failure)
    {
        fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}

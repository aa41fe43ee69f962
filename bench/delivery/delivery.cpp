/*
 * Delivered messages per second, side by side, in one run inside the end-to-end harness's namespace (root): the
 * sink ceiling (smtp-source with connection reuse), then the program with its broker draining a pre-filled outbox,
 * then a private Postfix instance draining its pre-filled queue, against the same four counting sinks, the same
 * dnsmasq zone and the same 1 KB message to recipients over 100 domains. The system under test runs on the first
 * eight cores (fewer on a smaller machine), the sinks, dnsmasq and the feeders on the rest.
 *
 *   delivery_bench [--count=N] [--runs=R] [--deadline=SECONDS] [--postfix]
 *
 * Every process ends with the driver: children die with it (parent-death signal) and an alarm ends it at the
 * deadline.
 */
#include "common.h"
#include "latency.h"
#include "memory.h"
#include "postfix.h"

#include "fixtures/command.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

using E2e::Harness;
using E2e::Program;
using E2e::escaped;
using namespace Bench;

struct Settings
{
    size_t count = 20000;
    int runs = 3;
    unsigned deadline = 1500;
    bool postfix = false;
    /// Held records of the memory case, offered rate and seconds of the latency case.
    size_t held = 100000;
    double rate = 200;
    double seconds = 30;
    /// Cases by name ("throughput", "memory", "latency"); empty: all.
    std::vector<std::string> only;
    Mix mix;

    bool wanted(const std::string &name) const
    {
        return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
    }
};

/// smtp-source with connection reuse (-d) into the four sinks at once, 20 sessions each.
double ceiling(Harness &harness, const Settings &settings, const Layout &cores)
{
    size_t base = delivered(harness);
    size_t each = settings.count / E2e::domains.size();
    std::string command;
    for (size_t index = 0; index < E2e::domains.size(); ++index)
        command += "taskset -c " + cores.restList + " /usr/sbin/smtp-source -d -s 20 -m " + std::to_string(each) +
                   " -l 1024 -f s@m1.test -t r@" + E2e::domains[index] + " " + harness.sink(index).address() +
                   ":25 & ";
    command += "wait";
    double start = now();
    Fixtures::run(command);
    double seconds = until(harness, base + each * E2e::domains.size(), start, 60);
    return seconds > 0 ? double(each * E2e::domains.size()) / seconds : 0;
}

/// The program drains an outbox filled while it was stopped; messages per second from its start.
double kestrom(Harness &harness, const Settings &settings, const Layout &cores)
{
    std::vector<std::string> records;
    for (size_t index = 0; index < settings.count; ++index)
    {
        std::string recipient = recipientOf(index, settings.mix);
        std::string domain = recipient.substr(recipient.find('@') + 1);
        records.push_back(R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" +
                          escaped(message(index, settings.mix)) + "\"}");
    }
    harness.publish("outbox", records);
    size_t base = delivered(harness);
    Program program;
    // the child inherits the affinity: the program and every thread it makes stay on the tested cores
    sched_setaffinity(0, sizeof cores.tested, &cores.tested);
    double start = now();
    program.start();
    sched_setaffinity(0, sizeof cores.rest, &cores.rest);
    double seconds = until(harness, base + settings.count, start, 300);
    program.stop();
    Fixtures::run(Fixtures::RabbitMQ::script() + " ctl '" + harness.broker().dir + "' purge_queue success");
    if (seconds < 0)
        fprintf(stderr, "kestrom: %zu of %zu delivered in 300 s\n", delivered(harness) - base, settings.count);
    return seconds > 0 ? double(settings.count) / seconds : 0;
}

void deadline(int)
{
    if (postfixMaster > 0) kill(postfixMaster, SIGTERM);
    signal(SIGALRM, SIG_DFL);
    raise(SIGALRM);
}

Postfix *postfixInstance = nullptr;

/// Postfix drains its queue, filled under the defer; messages per second from the release.
double postfix(Harness &harness, const Settings &settings, const Layout &)
{
    postfixInstance->fill(settings.count, settings.mix);
    size_t base = delivered(harness);
    double start = now();
    postfixInstance->release();
    double seconds = until(harness, base + settings.count, start, 300);
    if (seconds < 0)
        fprintf(stderr, "postfix: %zu of %zu delivered in 300 s\n", delivered(harness) - base, settings.count);
    return seconds > 0 ? double(settings.count) / seconds : 0;
}

} // namespace

int main(int argc, char **argv)
{
    Settings settings;
    for (int index = 1; index < argc; ++index)
    {
        std::string argument = argv[index];
        if (argument.rfind("--count=", 0) == 0) settings.count = std::stoul(argument.substr(8));
        else if (argument.rfind("--runs=", 0) == 0) settings.runs = std::stoi(argument.substr(7));
        else if (argument.rfind("--deadline=", 0) == 0) settings.deadline = unsigned(std::stoul(argument.substr(11)));
        // the options scripts/bench gives every benchmark are not ours
        else if (argument == "--postfix") settings.postfix = true;
        else if (argument.rfind("--held=", 0) == 0) settings.held = std::stoul(argument.substr(7));
        else if (argument.rfind("--rate=", 0) == 0) settings.rate = std::stod(argument.substr(7));
        else if (argument.rfind("--seconds=", 0) == 0) settings.seconds = std::stod(argument.substr(10));
        else if (argument.rfind("--case=", 0) == 0) settings.only.push_back(argument.substr(7));
        else if (argument.rfind("--benchmark_", 0) != 0)
        {
            fprintf(stderr,
                    "usage: %s [--count=N] [--runs=R] [--deadline=SECONDS] [--postfix] [--held=N] [--rate=PER_SECOND] "
                    "[--seconds=S] [--case=throughput|memory|latency]...\n",
                    argv[0]);
            return 2;
        }
    }
    if (geteuid() != 0)
    {
        // scripts/bench runs every benchmark; this one needs its own namespaces
        printf("delivery_bench: skipped, it needs root\n");
        return 0;
    }
    // at the deadline the driver ends, and with it every child
    signal(SIGALRM, deadline);
    alarm(settings.deadline);

    Layout cores = layout();
    Harness::extraDomains = settings.mix.domains;
    sched_setaffinity(0, sizeof cores.rest, &cores.rest);
    Harness &harness = Harness::instance();
    if (!harness.error.empty())
    {
        fprintf(stderr, "the harness did not start: %s\n", harness.error.c_str());
        return 1;
    }
    int status = 0;
    try
    {
        for (size_t index = 0; index < E2e::domains.size(); ++index) harness.sink(index).startCounting();
        Program::settings({});
        {
            // a first start declares the outbox and result queues, so that records can wait there for the next
            Program declaring;
            declaring.start();
            if (!declaring.ready()) throw std::runtime_error("the program did not start: " + Program::output());
            declaring.stop();
        }

        printf("cores %ld: system under test on %s, sinks, dnsmasq and feeders on %s\n",
               sysconf(_SC_NPROCESSORS_ONLN), cores.testedList.c_str(), cores.restList.c_str());
        printf("%zu messages of 1 KB, %zu domains, 4 sending addresses, 1 warm-up + %d runs\n", settings.count,
               settings.mix.domains, settings.runs);
        std::vector<std::pair<std::string, double (*)(Harness &, const Settings &, const Layout &)>> cases = {
            {"sink ceiling (smtp-source -d)", ceiling}, {"kestrom", kestrom}};
        std::unique_ptr<Postfix> instance;
        if (settings.postfix)
        {
            instance = std::make_unique<Postfix>(harness.dir + "/postfix");
            instance->start(cores);
            postfixInstance = instance.get();
            cases.emplace_back("postfix", postfix);
        }
        for (const auto &[name, measure] : settings.wanted("throughput") ? cases : decltype(cases)())
        {
            measure(harness, settings, cores);
            std::vector<double> rates;
            for (int run = 0; run < settings.runs; ++run) rates.push_back(measure(harness, settings, cores));
            printf("%-32s median %8.0f msg/s  spread %s\n", name.c_str(), median(rates), spread(rates).c_str());
            fflush(stdout);
        }
        if (settings.wanted("memory")) memory(harness, settings.held, cores);
        if (settings.wanted("latency")) latency(harness, instance.get(), settings.mix, settings.rate, settings.seconds, cores);
    }
    catch (const std::exception &failure)
    {
        fprintf(stderr, "%s\n", failure.what());
        status = 1;
    }
    harness.stop();
    return status;
}

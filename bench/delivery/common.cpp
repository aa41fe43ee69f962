#include "common.h"

#include "fixtures/command.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace Bench
{

namespace
{
constexpr size_t coresUnderTest = 8;
}

Layout layout()
{
    Layout result;
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    size_t tested = cores > long(coresUnderTest) ? coresUnderTest : size_t(std::max(1L, cores / 2));
    for (long core = 0; core < cores; ++core)
    {
        bool under = size_t(core) < tested;
        CPU_SET(size_t(core), under ? &result.tested : &result.rest);
        std::string &list = under ? result.testedList : result.restList;
        list += (list.empty() ? "" : ",") + std::to_string(core);
    }
    return result;
}

std::string domainOf(size_t index, const Mix &mix)
{
    return "m" + std::to_string(index % mix.domains + 1) + ".test";
}

std::string recipientOf(size_t index, const Mix &mix)
{
    return "r" + std::to_string(index) + "@" + domainOf(index, mix);
}

std::string message(size_t index, const Mix &mix)
{
    std::string domain = domainOf(index, mix);
    std::string head = "From: s@" + domain + "\r\nTo: " + recipientOf(index, mix) + "\r\nSubject: bench " +
                       std::to_string(index) + "\r\nMessage-ID: <" + std::to_string(index) + "@bench.test>\r\n\r\n";
    std::string body;
    while (head.size() + body.size() < mix.bytes) body += std::string(70, 'x') + "\r\n";
    return head + body;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

size_t delivered(E2e::Harness &harness)
{
    size_t total = 0;
    for (size_t index = 0; index < E2e::domains.size(); ++index) total += harness.sink(index).counted();
    return total;
}

double until(E2e::Harness &harness, size_t target, double since, double seconds)
{
    if (!E2e::waitFor([&] { return delivered(harness) >= target; }, seconds)) return -1;
    return now() - since;
}

std::string feed(const std::string &arguments, const std::string &input, const Layout &cores)
{
    std::string file = E2e::Harness::instance().dir + "/feed.in";
    Fixtures::writeFile(file, input);
    return Fixtures::run("taskset -c " + cores.restList + " /usr/bin/python3 " KESTROM_SOURCE_DIR
                         "/bench/delivery/feeder.py " + arguments + " < '" + file + "'");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string spread(const std::vector<double> &values)
{
    if (values.empty()) return "-";
    auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[64];
    snprintf(text, sizeof text, "%.0f-%.0f", *low, *high);
    return text;
}

} // namespace Bench

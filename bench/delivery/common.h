#pragma once
/*
 * What every case of the delivery driver shares: the core layout, the mix of messages and recipients both systems
 * get, the sinks' count and the medians.
 */
#include "e2e/harness.h"

#include <sched.h>

#include <string>
#include <vector>

namespace Bench
{

/// The first eight cores for the system under test, the others for everything else (empty on a small machine).
struct Layout
{
    cpu_set_t tested{};
    cpu_set_t rest{};
    std::string testedList, restList;
};
Layout layout();

/// One case's messages: size, how many domains (m1.test upwards) the recipients spread over, how many sending
/// addresses, persistent or transient.
struct Mix
{
    size_t bytes = 1024;
    size_t domains = 100;
    size_t ips = 4;
    bool persistent = true;
};

/// The same message for both systems: `bytes` with headers, from s@<domain> to r<index>@<domain>.
std::string message(size_t index, const Mix &mix);
std::string recipientOf(size_t index, const Mix &mix);
std::string domainOf(size_t index, const Mix &mix);

double now();
/// What the four counting sinks have received so far.
size_t delivered(E2e::Harness &harness);
/// Waits until the sinks count `target`; the time it took from `since`, or a negative value at `seconds`.
double until(E2e::Harness &harness, size_t target, double since, double seconds);

/// Runs bench/delivery/feeder.py with `arguments` on the cores of the rest, `input` as its standard input; its
/// output. A failure throws.
std::string feed(const std::string &arguments, const std::string &input, const Layout &cores);

double median(std::vector<double> values);
/// "low-high" of the values, or "-".
std::string spread(const std::vector<double> &values);

} // namespace Bench

#pragma once
/*
 * What every case of the delivery driver shares: the core layout, the mix of messages and recipients both systems
 * get, the sinks' count and the medians, the processes' pinning and CPU accounting, and what the supervisor must
 * clean up when the driver dies at its deadline.
 */
#include "e2e/harness.h"

#include <sched.h>
#include <sys/types.h>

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
/// addresses (1: 127.0.0.2 alone; 4: 127.0.0.2-5), persistent or transient.
struct Mix
{
    size_t bytes = 1024;
    size_t domains = 100;
    size_t ips = 4;
    bool persistent = true;
    /// The program's delayed and parking queues as classic queues (the declarations of earlier versions, which hand
    /// their records back at most once), on queues of their own ("...-classic"); the program's alone.
    bool classic = false;
    /// The outbox and result queues quorum queues, made so before the program's first start as an operator would
    /// (with the delayed and parking queues of the default, every queue is then a quorum queue), on queues of their
    /// own ("...-quorum"); the program's alone.
    bool quorum = false;
};

/**
 * The connection policy both systems get: at most `concurrency` connections from one sending address to one
 * destination, `reuse` messages per connection, idle connections kept `idle` seconds; no rate limits.
 */
struct Policy
{
    size_t concurrency = 20;
    size_t reuse = 100;
    size_t idle = 2;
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

double median(std::vector<double> values);
/// "low-high" of the values, or "-".
std::string spread(const std::vector<double> &values);

/// The numeric entries of a /proc directory (processes, or the threads of one).
std::vector<pid_t> numbered(const std::string &directory);
/// The process and every process below it (from /proc), the process first; empty when it is gone.
std::vector<pid_t> processTree(pid_t root);
/// Every thread of the process tree runs on `cores` from now on (their children inherit it).
void pin(pid_t root, const cpu_set_t &cores);

/**
 * A control group that adds up the CPU time of what is put into it: the v2 `cpu.stat` where a v2 hierarchy offers
 * the cpu controller, else the v1 cpuacct hierarchy's `cpuacct.usage`. Made by the constructor, removed by the
 * destructor (what still runs in it goes back to the hierarchy's root first).
 */
class CpuGroup
{
public:
    explicit CpuGroup(const std::string &name);
    ~CpuGroup();
    CpuGroup(const CpuGroup &) = delete;
    CpuGroup &operator=(const CpuGroup &) = delete;

    /// Moves every process of the tree in; what they start later stays in.
    void add(pid_t root) const;
    /// CPU seconds used in the group since it was made.
    double seconds() const;
    /// "cgroup v2 cpu.stat" or "cgroup v1 cpuacct.usage".
    static std::string kind();

private:
    std::string _path;
};

/**
 * What the supervisor cleans up when the driver ends by a signal (its deadline, a crash): the driver announces each
 * item when it makes it. Without a supervisor (the descriptor unset) nothing is announced.
 */
namespace Leftover
{
/// The descriptor the announcements go to, set by the supervisor before the driver runs.
extern int channel;
void directory(const std::string &path);
void group(const std::string &path);
/// A process that is no child of the driver (a daemon; SIGTERM, then SIGKILL) or a process group (negative;
/// SIGKILL), until `ended` says it is gone.
void process(pid_t pid);
void ended(pid_t pid);
} // namespace Leftover

} // namespace Bench

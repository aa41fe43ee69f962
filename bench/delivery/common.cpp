/*
 * Splits the allowed cores, generates the messages, reads the sinks' counters and adds up each
 * system's CPU time in control groups. `processTree` finds a process's descendants in /proc, and
 * both `pin` and `CpuGroup::add` act on the processes it lists at that moment. The control group
 * hierarchy is looked up once and then shared by every `CpuGroup`. The `Leftover` functions send
 * one text line per item over `channel`, from which the supervisor learns what to remove if the
 * driver dies.
 */
#include "common.h"

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace Bench
{

namespace
{
constexpr size_t coresUnderTest = 8;

/// The parent of a process from /proc/<pid>/stat (the command may hold blanks and parentheses), or 0.
pid_t parentOf(pid_t pid)
{
    std::string stat = Fixtures::readFile("/proc/" + std::to_string(pid) + "/stat");
    // The last ')' ends the command whatever it holds: "12 (a) b) S 7" gives state S and parent 7.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    char state = 0;
    long parent = 0;
    if (sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) return 0;
    return pid_t(parent);
}

void writeTo(const std::string &file, const std::string &text)
{
    std::ofstream out(file);
    // Flushed before the check, since a refusal by the kernel shows only once the buffered text is
    // really written.
    out << text << std::flush;
    if (!out) throw std::runtime_error("cannot write " + text + " to " + file + ": " + strerror(errno));
}

/// Where the driver's groups go, and whether it is a v2 hierarchy: from /proc/mounts.
struct Hierarchy
{
    std::string root;
    bool v2 = false;
};
const Hierarchy &hierarchy()
{
    // Runs on the first call only; if it throws, nothing is stored and the next call searches
    // again.
    static const Hierarchy found = []
    {
        Hierarchy v1;
        std::istringstream mounts(Fixtures::readFile("/proc/mounts"));
        for (std::string line; std::getline(mounts, line);)
        {
            std::istringstream fields(line);
            std::string device, where, type, options;
            fields >> device >> where >> type >> options;
            if (type == "cgroup2")
            {
                // A v2 mount counts only when it offers the cpu controller, and then wins at once,
                // even over a v1 mount seen earlier. Otherwise the search goes on, so a mixed
                // machine falls back to the first cpuacct mount.
                std::istringstream controllers(Fixtures::readFile(where + "/cgroup.controllers"));
                for (std::string controller; controllers >> controller;)
                    if (controller == "cpu") return Hierarchy{where, true};
            }
            else if (type == "cgroup" && v1.root.empty())
            {
                std::istringstream list(options);
                for (std::string option; std::getline(list, option, ',');)
                    if (option == "cpuacct") v1.root = where;
            }
        }
        if (v1.root.empty()) throw std::runtime_error("no cgroup hierarchy counts CPU time (cpu or cpuacct)");
        return v1;
    }();
    return found;
}

void announce(const std::string &line)
{
    if (Leftover::channel < 0) return;
    std::string text = line + "\n";
    // A failed write is reported but does not end the run.
    if (write(Leftover::channel, text.data(), text.size()) != ssize_t(text.size()))
        fprintf(stderr, "the supervisor was not told: %s", text.c_str());
}

} // namespace

std::vector<pid_t> numbered(const std::string &directory)
{
    std::vector<pid_t> result;
    DIR *listing = opendir(directory.c_str());
    if (listing == nullptr) return result;
    // Skips ".", ".." and named entries such as "self".
    while (const dirent *entry = readdir(listing))
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9') result.push_back(pid_t(atol(entry->d_name)));
    closedir(listing);
    return result;
}

Layout layout()
{
    // Within the cores the driver was started on (taskset), so that a shared machine can give the run a part of it.
    Layout result;
    // Reads the caller's own affinity, so this must run before the driver narrows itself to one
    // part of the layout.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        for (long core = 0; core < sysconf(_SC_NPROCESSORS_ONLN); ++core)
            CPU_SET(size_t(core), &allowed);
    long cores = CPU_COUNT(&allowed);
    // Nine allowed cores give 8 tested and 1 other; eight give 4 and 4; a single core is tested
    // and leaves the rest empty.
    size_t tested = cores > long(coresUnderTest) ? coresUnderTest : size_t(std::max(1L, cores / 2));
    size_t taken = 0;
    for (size_t core = 0; core < CPU_SETSIZE; ++core)
    {
        if (!CPU_ISSET(core, &allowed)) continue;
        bool under = taken++ < tested;
        CPU_SET(core, under ? &result.tested : &result.rest);
        std::string &list = under ? result.testedList : result.restList;
        list += (list.empty() ? "" : ",") + std::to_string(core);
    }
    return result;
}

std::string domainOf(size_t index, const Mix &mix)
{
    // With 100 domains, index 0 and index 100 both give m1.test; `domains` must not be 0.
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
    // Whole lines of 72 bytes are added, so a message can exceed `bytes` by up to 71; headers that
    // already reach the size leave the body empty.
    while (head.size() + body.size() < mix.bytes)
        body += std::string(70, 'x') + "\r\n";
    return head + body;
}

double now()
{
    // A steady clock: only differences between two calls mean anything, and clock adjustments do
    // not disturb them.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

size_t delivered(E2e::Harness &harness)
{
    size_t total = 0;
    for (size_t index = 0; index < E2e::domains.size(); ++index)
        total += harness.sink(index).counted();
    return total;
}

double until(E2e::Harness &harness, size_t target, double since, double seconds)
{
    // `target` is compared with the sinks' running total, so callers add the count they took
    // before the start.
    if (!E2e::waitFor([&] { return delivered(harness) >= target; }, seconds)) return -1;
    return now() - since;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty()) return 0;
    size_t middle = values.size() / 2;
    // An even count averages the middle two: 1, 2, 3, 10 gives 2.5.
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string spread(const std::vector<double> &values)
{
    if (values.empty()) return "-";
    auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[64];
    snprintf(text, sizeof text, "%.0f-%.0f", *low, *high);
    return text;
}

std::vector<pid_t> processTree(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    for (pid_t pid : numbered("/proc"))
        children.emplace(parentOf(pid), pid);
    std::vector<pid_t> tree;
    // Signal 0 sends nothing and only tests whether the process can be signalled.
    if (kill(root, 0) != 0) return tree;
    tree.push_back(root);
    // The list doubles as the queue of a breadth-first walk. It grows inside the loop, hence the
    // index: an iterator could be invalidated by `push_back`.
    for (size_t next = 0; next < tree.size(); ++next)
    {
        auto [begin, end] = children.equal_range(tree[next]);
        for (auto child = begin; child != end; ++child)
            tree.push_back(child->second);
    }
    return tree;
}

void pin(pid_t root, const cpu_set_t &cores)
{
    // The affinity call changes one thread, not a whole process, so each thread is set by itself.
    // Its result is ignored, which passes over threads that ended since the listing.
    for (pid_t pid : processTree(root))
        for (pid_t thread : numbered("/proc/" + std::to_string(pid) + "/task"))
            sched_setaffinity(thread, sizeof cores, &cores);
}

CpuGroup::CpuGroup(const std::string &name)
    : _path(hierarchy().root + "/kestrom-bench-" + std::to_string(getpid()) + "-" + name)
{
    // The pid in the name keeps drivers running at once apart; a group that already exists is
    // reused.
    if (mkdir(_path.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make the cgroup " + _path + ": " + strerror(errno));
    Leftover::group(_path);
}

// The kernel refuses to remove a group with live processes, so emptying and removing are repeated,
// up to 50 times 0.1 s, about 5 s. Failure is only printed, as a destructor should not throw.
CpuGroup::~CpuGroup()
{
    // what still runs in it (a zombie, a slow exit) goes back to the root, or the group cannot go
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        std::istringstream procs(Fixtures::readFile(_path + "/cgroup.procs"));
        for (std::string pid; procs >> pid;)
        {
            // A fresh stream for each pid, so that one failed move does not block the next.
            std::ofstream back(hierarchy().root + "/cgroup.procs");
            back << pid << std::flush;
        }
        if (rmdir(_path.c_str()) == 0 || errno == ENOENT) return;
        usleep(100000);
    }
    fprintf(stderr, "the cgroup %s could not be removed: %s\n", _path.c_str(), strerror(errno));
}

void CpuGroup::add(pid_t root) const
{
    // One pid per write, as cgroup.procs requires. A process that cannot be moved makes this
    // throw.
    for (pid_t pid : processTree(root))
        writeTo(_path + "/cgroup.procs", std::to_string(pid));
}

double CpuGroup::seconds() const
{
    // v1 counts nanoseconds, v2 microseconds: a `usage_usec` of 2500000 is 2.5 s. The total only
    // grows, so callers time a stretch by subtracting two readings.
    if (!hierarchy().v2) return double(std::stoull(Fixtures::readFile(_path + "/cpuacct.usage"))) / 1e9;
    std::istringstream stat(Fixtures::readFile(_path + "/cpu.stat"));
    for (std::string key, value; stat >> key >> value;)
        if (key == "usage_usec") return double(std::stoull(value)) / 1e6;
    throw std::runtime_error("no usage_usec in " + _path + "/cpu.stat");
}

std::string CpuGroup::kind()
{
    return hierarchy().v2 ? "cgroup v2 cpu.stat" : "cgroup v1 cpuacct.usage";
}

namespace Leftover
{
// Set in the forked driver only; the supervisor's own copy stays -1.
int channel = -1;
void directory(const std::string &path)
{
    // The first word must match what `Leftovers::read` compares with, since it ignores unknown
    // kinds.
    announce("directory " + path);
}
void group(const std::string &path)
{
    announce("group " + path);
}
void process(pid_t pid)
{
    announce("process " + std::to_string(pid));
}
void ended(pid_t pid)
{
    announce("ended " + std::to_string(pid));
}
} // namespace Leftover

} // namespace Bench

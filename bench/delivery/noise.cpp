/*
 * Reads /proc to show how a run used the cores, and holds one figure against those of earlier
 * runs. Watch::begin() stores a first CoreTimes and empties the parts, sample() adds to them, and
 * end() takes a second CoreTimes and prints the differences; without begin() there is no core to
 * compare with and the sums stay zero. History works apart from that: it reads its file, appends
 * the new value and compares it with the recorded ones of the same core layout.
 */
#include "noise.h"

#include "fixtures/command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Bench
{

namespace
{

// The inode of /proc/<process>/ns/net identifies a network namespace, so two processes share one
// when the numbers match. A process that ended meanwhile gives 0, which does not match a namespace
// that could be read.
ino_t networkOf(const std::string &process)
{
    struct stat info = {};
    return stat(("/proc/" + process + "/ns/net").c_str(), &info) == 0 ? info.st_ino : 0;
}

/// The part a process belongs to, by its command's name: the broker's and Postfix's daemons go under one name each.
std::string partOf(std::string command)
{
    // The comm file ends in a line feed, which would make the exact comparisons below miss.
    while (!command.empty() && (command.back() == '\n' || command.back() == ' '))
        command.pop_back();
    static const std::set<std::string> broker = {"beam.smp",     "epmd",  "erl_child_setup",
                                                 "inet_gethost", "heart", "rabbitmq-server"};
    static const std::set<std::string> postfix = {
        "master", "qmgr",     "smtp",     "pickup", "cleanup", "anvil",  "scache",   "postlogd",
        "bounce", "postdrop", "sendmail", "showq",  "flush",   "tlsmgr", "proxymap", "trivial-rewrite"};
    static const std::set<std::string> shells = {"sh", "bash", "sleep"};
    if (broker.count(command) != 0) return "broker";
    if (postfix.count(command) != 0) return "Postfix";
    if (shells.count(command) != 0) return "shell helpers";
    if (command == "smtp-sink") return "sinks";
    // Linux cuts a command's name to 15 characters, so a longer file name arrives shortened; the
    // two tests below therefore look at the beginning alone.
    if (command == "python3") return "feeders";
    // the program under another file name (a build kept aside), as the kernel cuts it
    if (command.rfind("kestrom", 0) == 0) return "kestrom";
    // its supervisor stays where it was started, the driver polls the sinks from the other cores
    if (command.rfind("delivery_bench", 0) == 0) return "driver";
    // A name not listed above becomes a part of its own; an empty one stays empty, which sample()
    // skips.
    return command;
}

// Reads the kernel's list form, the reverse of coreList(): "0-2,5" gives 0, 1, 2 and 5. A piece
// without a leading number adds nothing.
std::set<size_t> parseList(const std::string &text)
{
    std::set<size_t> cores;
    std::istringstream ranges(text);
    for (std::string range; std::getline(ranges, range, ',');)
    {
        size_t first = 0, last = 0;
        int got = sscanf(range.c_str(), "%zu-%zu", &first, &last);
        if (got < 1) continue;
        // sscanf returns 1 for a lone core such as "5", which then counts as the range 5-5.
        if (got == 1) last = first;
        for (size_t core = first; core <= last; ++core)
            cores.insert(core);
    }
    return cores;
}

std::string percent(double share)
{
    // The cast to long cuts the fraction, so the added half rounds to the nearest: 0.256 becomes
    // 26.1 and prints "26%". That holds for shares of zero or more.
    return std::to_string(long(share * 100 + 0.5)) + "%";
}

std::string figure(double value)
{
    char text[32];
    snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.2f", value);
    return text;
}

} // namespace

CoreTimes CoreTimes::now()
{
    CoreTimes times;
    const double tick = double(sysconf(_SC_CLK_TCK));
    std::istringstream lines(Fixtures::readFile("/proc/stat"));
    for (std::string line; std::getline(lines, line);)
    {
        // The first line, "cpu " with the sum over the cores, must not pass as a core; a digit
        // right after "cpu" tells the per-core lines apart.
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::istringstream fields(line.substr(3));
        size_t core = 0;
        fields >> core;
        // user nice system idle iowait irq softirq steal; the guests are counted in user already
        double value[8] = {};
        for (double &one : value)
            fields >> one;
        double total = 0;
        for (double one : value)
            total += one;
        // Index 3 is idle and 4 iowait; steal, index 7, stays within busy. At 100 ticks a second,
        // 1000 ticks in total with 600 idle, 50 iowait and 20 steal give 3.5 s busy, 0.2 s stolen
        // and 10 s in total.
        times.cores[core] = {(total - value[3] - value[4]) / tick, value[7] / tick, total / tick};
    }
    return times;
}

void Watch::begin()
{
    _parts.clear();
    _begun = CoreTimes::now();
}

void Watch::sample()
{
    const ino_t ours = networkOf("self");
    for (pid_t pid : numbered("/proc"))
    {
        const std::string process = std::to_string(pid);
        if (networkOf(process) != ours) continue;
        std::string name = partOf(Fixtures::readFile("/proc/" + process + "/comm"));
        if (name.empty()) continue;
        Part &part = _parts[name];
        // Affinity and last core belong to a thread, not to its process, so each task is read and
        // merged into the part.
        for (pid_t thread : numbered("/proc/" + process + "/task"))
        {
            std::string task = "/proc/" + process + "/task/" + std::to_string(thread);
            std::istringstream status(Fixtures::readFile(task + "/status"));
            for (std::string line; std::getline(status, line);)
                if (line.compare(0, 19, "Cpus_allowed_list:\t") == 0)
                {
                    std::set<size_t> allowed = parseList(line.substr(19));
                    part.allowed.insert(allowed.begin(), allowed.end());
                }
            // the 39th field, the core it last ran on, counted from the state behind the command's parenthesis
            std::string stat = Fixtures::readFile(task + "/stat");
            // The command in parentheses may itself hold spaces or a ')', so the fields are
            // counted from the last one. No ')' means there was nothing to read, as when the
            // thread ended after the listing.
            size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream fields(stat.substr(close + 1));
            std::string field;
            for (int index = 3; index <= 39 && fields >> field; ++index)
                if (index == 39) part.ran.insert(std::strtoul(field.c_str(), nullptr, 10));
        }
    }
}

std::string Watch::end(double system) const
{
    CoreTimes ended = CoreTimes::now();
    // the times of the cores of a set since begin()
    auto since = [&](const cpu_set_t &set)
    {
        CoreTimes::Times sum;
        for (const auto &[core, times] : ended.cores)
        {
            auto before = _begun.cores.find(core);
            // A core missing from either snapshot, such as one brought online in between, has no
            // difference to take and is left out.
            if (!CPU_ISSET(core, &set) || before == _begun.cores.end()) continue;
            sum.busy += times.busy - before->second.busy;
            sum.stolen += times.stolen - before->second.stolen;
            sum.total += times.total - before->second.total;
        }
        return sum;
    };
    std::string text;
    if (!_parts.empty())
    {
        text = "ran on:";
        for (const auto &[name, part] : _parts)
            text += " " + name + " " + coreList(part.ran) + " (allowed " + coreList(part.allowed) + ");";
        text += " ";
    }
    CoreTimes::Times tested = since(_cores.tested), rest = since(_cores.rest);
    auto share = [](double part, double whole) { return percent(whole > 0 ? part / whole : 0); };
    // Busy includes stolen time, so both that and the system's own CPU time come off: 40 s busy, 2
    // s stolen and 35 s for the system leave 3 s. The two accounts are not read at the same
    // instant, so a small negative rest is held at 0.
    double beyond = std::max(0.0, tested.busy - tested.stolen - system);
    text += "tested cores " + _cores.testedList + " busy " + share(tested.busy, tested.total) + ", " + figure(beyond) +
            " s of it not the system's (" + share(beyond, tested.total) + " of their time), " +
            share(tested.stolen, tested.total) + " stolen by the hypervisor";
    if (!_cores.restList.empty()) text += "; other cores " + _cores.restList + " busy " + share(rest.busy, rest.total);
    // the sinks, the zone and the feeders share those: near full, they may have bounded the drain
    if (!_cores.restList.empty() && rest.busy > 0.9 * rest.total)
        text += ", near full: the sinks' side may have bounded this run";
    return text;
}

History::History(std::string path, const Layout &cores) : _path(std::move(path))
{
    // The layout must stay one word without blanks, because note() splits the recorded lines at
    // whitespace; the same goes for its keys.
    _layout = cores.testedList + "/" + (cores.restList.empty() ? "-" : cores.restList);
}

std::string History::note(const std::string &key, const std::string &what, double value)
{
    // Zero or less marks no usable measurement. Keeping it out of the file also keeps the median,
    // the divisor below, above zero.
    if (_path.empty() || value <= 0) return "";
    std::vector<double> earlier;
    std::istringstream lines(Fixtures::readFile(_path));
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        std::string layout, name;
        double recorded = 0;
        if (fields >> layout >> name >> recorded && layout == _layout && name == key) earlier.push_back(recorded);
    }
    // Appended after the reading, so a value does not weigh in its own median. It is recorded even
    // when no note results, which is how the first runs build up the history.
    std::ofstream(_path, std::ios::app) << _layout << " " << key << " " << value << "\n";
    constexpr size_t window = 10;
    if (earlier.size() > window) earlier.erase(earlier.begin(), earlier.end() - window);
    if (earlier.size() < 3) return "";
    double usual = median(earlier);
    double ratio = value / usual;
    // The bounds are reciprocal (1 / 0.8 = 1.25). With a usual 500, a value of 620 (1.24) passes
    // silently, while 390 (0.78) is noted as 78%.
    if (ratio >= 0.8 && ratio <= 1.25) return "";
    return what + " " + figure(value) + " is " + percent(ratio) + " of its usual " + figure(usual) +
           " (median of the last " + std::to_string(earlier.size()) +
           " runs on these cores): read this run with "
           "that noise";
}

std::string coreList(const std::set<size_t> &cores)
{
    std::string text;
    for (auto it = cores.begin(); it != cores.end();)
    {
        size_t first = *it, last = first;
        // The set is sorted, so a run goes on while the next core is last + 1: 0, 1, 2, 5 gives
        // "0-2", then "5".
        for (++it; it != cores.end() && *it == last + 1; ++it)
            last = *it;
        text += (text.empty() ? "" : ",") + std::to_string(first) + (last > first ? "-" + std::to_string(last) : "");
    }
    return text.empty() ? "-" : text;
}

} // namespace Bench

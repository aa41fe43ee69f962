#pragma once
/*
 * What a reader needs to read one run of the delivery driver with its noise: on which cores each part of it ran
 * (the processes of the driver's network namespace, by their command's name), how busy the tested and the other
 * cores were during a drain and how much of the tested cores' time was not the measured system's, and whether a
 * reference figure (the sink ceiling, Postfix's rate) falls far from what earlier runs on the same cores had.
 */
#include "common.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Bench
{

/// Every core's time from /proc/stat, in seconds: busy (stolen included), stolen by the hypervisor, and in all.
struct CoreTimes
{
    struct Times
    {
        double busy = 0, stolen = 0, total = 0;
    };
    std::map<size_t, Times> cores;
    static CoreTimes now();
};

class Watch
{
public:
    explicit Watch(const Layout &cores) : _cores(cores) {}

    /// The drain starts: the cores' times so far; what `sample` saw before is forgotten.
    void begin();
    /// Adds the cores each part's threads may run on and last ran on; cheap enough for once or twice a drain.
    void sample();
    /// Since `begin`: the parts' cores (when sampled), how busy the tested and the other cores were, the tested
    /// cores' time beyond `system` CPU seconds (other processes, interrupts) and what the hypervisor took of them
    /// (on a virtual machine, the time its other guests ran); one line.
    std::string end(double system) const;

private:
    struct Part
    {
        std::set<size_t> allowed, ran;
    };
    const Layout &_cores;
    CoreTimes _begun;
    std::map<std::string, Part> _parts;
};

/**
 * The reference figures of earlier runs, a line each ("<tested cores>/<other cores> <key> <value>") in a file kept
 * beside the driver, never in the tree. Only runs on the same layout count.
 */
class History
{
public:
    /// An empty path keeps nothing and says nothing.
    History(std::string path, const Layout &cores);

    /**
     * Records `value` under `key` and says how it stands against the median of the last earlier ones: empty while
     * fewer than three are recorded or when it lies within a fifth of it, else a note naming `what`.
     */
    std::string note(const std::string &key, const std::string &what, double value);

private:
    std::string _path;
    std::string _layout;
};

/// "10-11,14" from a set of cores.
std::string coreList(const std::set<size_t> &cores);

} // namespace Bench

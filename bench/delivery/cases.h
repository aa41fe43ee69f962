#pragma once
/*
 * What a section of the delivery driver's report gets: the harness, the core layout, the options, both systems
 * ready to run and their CPU groups. A section measures, prints its own table and adds its verdicts to `goals`;
 * delivery.cpp lists the sections, one line each.
 */
#include "broker.h"
#include "common.h"
#include "kestrom.h"
#include "noise.h"
#include "postfix.h"

#include <string>
#include <vector>

namespace Bench
{

struct Options
{
    /// Counts are multiplied by it (`--quick` makes it small).
    double scale = 1;
    int runs = 5;
    unsigned deadline = 2700;
    bool postfix = true;
    /// The classic queues' storage version the benchmark's node gets by policy ("1": the broker's own default).
    std::string queueVersion = "2";
    /// More options of the program, last (--option=...), for a closer look.
    std::vector<std::string> extra;
    /// Where the reference figures of earlier runs are kept (empty: nowhere).
    std::string history;
    /// Another build of the program that takes turns with the first in every run (empty: none).
    std::string other;
    /// The keys of the sections and cases to run; empty for all.
    std::vector<std::string> only;
    Policy policy;

    /// Whether the section or case of that key runs.
    bool selected(const std::string &key) const;
    /// A case's count at this scale, at least 100.
    size_t scaled(size_t count) const;
};

struct Context
{
    E2e::Harness &harness;
    const Layout &cores;
    const Options &options;
    const Policy &policy;
    Kestrom &kestrom;
    /// Null with --no-postfix.
    Postfix *postfix;
    const CpuGroup &kestromCpu;
    const CpuGroup &postfixCpu;
    /// "met"/"missed" lines for the end of the report.
    std::vector<std::string> goals;
    /// The sink ceiling's median, msg/s (0 before it is measured).
    double ceiling = 0;
    /// The broker's account of the main case's first drain.
    BrokerProbe *probe = nullptr;
    /// Where each part ran and how busy the cores were, per drain.
    Watch *watch = nullptr;
    History *history = nullptr;
};

using Section = void (*)(Context &);

} // namespace Bench

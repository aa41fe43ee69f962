#pragma once
/*
 * The broker's own account of a stretch of work (the delivery driver's main case, the receipt benchmark's runs):
 * which of its processes did the work, by Erlang reductions (each queue by name, the channels, readers and writers by
 * kind), how busy its scheduler threads were and in which state (the dirty I/O schedulers do the queues' file work),
 * the node's CPU seconds, and what each queue holds at the end with its memory. Read through rabbitmqctl eval.
 */
#include "e2e/harness.h"

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>

namespace Bench
{

/**
 * The benchmarks' private node as users run it: the classic queues' storage version by policy ("1" or "2"); and
 * its disk alarm at 1 MB free, since the machine's disk is shared.
 */
void queueVersion(E2e::Harness &harness, const std::string &version);

class BrokerProbe
{
public:
    BrokerProbe(E2e::Harness &harness, pid_t beam);

    /// Starts the account: the processes' reductions so far, the schedulers' state counters from zero.
    void begin();
    /// The account since `begin`, a few indented lines.
    std::string end();

private:
    /// Each process's reductions and what it is, by pid.
    std::map<std::string, std::pair<long long, std::string>> processes(std::string &rest);
    double cpu() const;

    E2e::Harness &_harness;
    pid_t _beam;
    std::map<std::string, std::pair<long long, std::string>> _begun;
    double _cpu = 0;
};

} // namespace Bench

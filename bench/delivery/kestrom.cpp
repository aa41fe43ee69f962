#include "kestrom.h"

#include "fixtures/command.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Bench
{

namespace
{
/// Publishers at once: each waits for the broker's confirm of every record.
constexpr size_t publishers = 10;

std::string suffix(const Mix &mix)
{
    return std::string(mix.classic ? "-classic" : "") + (mix.quorum ? "-quorum" : "") +
           (mix.persistent ? "" : "-transient");
}

/// The queues whose names the mix's suffix changes.
const char *const named[] = {"outbox", "success", "failure", "dsn"};
} // namespace

Kestrom::Kestrom(E2e::Harness &harness, const Layout &cores, const CpuGroup &group)
    : _harness(harness), _cores(cores), _group(group)
{
}

Kestrom::~Kestrom()
{
    _program.stop();
}

std::vector<std::string> Kestrom::settings(const Policy &policy)
{
    std::string limit = std::to_string(policy.concurrency);
    // -1 leaves a value at the program's own default (the table's defaults differ from them); a destination may
    // hold as many messages in memory as Postfix's active queue (qmgr_message_active_limit, 20000), else the
    // program parks the excess in the broker while a drain starts and its measured outflow is still small
    return {"insert into capacity (id, name, domain_maxconnections, ip_maxconnections, connection_maxmessages, "
            "connection_maxidletime, domain_maxidle, ip_maxidle, connection_minmessages, maxqueue, security) "
            "values (1, 'bench', " +
                limit + ", " + limit + ", " + std::to_string(policy.reuse) + ", " + std::to_string(policy.idle) +
                ", -1, -1, -1, 20000, 'never')",
            "insert into capacity_rules (pool_id, localip, domain, capacity_id) values (-1, '', '', 1)",
            "insert into pools (id, name, description) values (1, 'single', '')",
            "insert into pool_ips (pool_id, localip) values (1, '127.0.0.2')"};
}

std::vector<std::string> Kestrom::queues(const Mix &mix)
{
    std::vector<std::string> options;
    if (mix.classic) options = {"--delayed-type=classic", "--temporary-type=classic"};
    if (!mix.persistent)
        // the retry and temporary queues keep the durable declaration of the persistent starts
        for (const char *option : {"--rabbitmq-persistent=false", "--rabbitmq-durable=false", "--delayed-durable=true",
                                   "--temporary-durable=true"})
            options.push_back(option);
    std::string name = suffix(mix);
    if (name.empty()) return options;
    // the delayed queues are named after the outbox: of either type, each under names of its own
    for (const char *queue : named)
        options.push_back(std::string("--rabbitmq-") + queue + "=" + queue + name);
    return options;
}

void Kestrom::declare()
{
    std::vector<Mix> kinds;
    for (bool persistent : {true, false})
        for (bool classic : {false, true})
            kinds.push_back({.persistent = persistent, .classic = classic});
    kinds.push_back({.quorum = true});
    for (const Mix &mix : kinds)
    {
        if (mix.quorum)
        {
            // made before the program meets them, which takes them as they are
            std::string command = "/usr/bin/python3 " + std::string(KESTROM_SOURCE_DIR) +
                                  "/tests/fixtures/e2e-amqp.py quorum '" + _harness.url() + "'";
            for (const char *queue : named)
                command += std::string(" ") + queue + suffix(mix);
            Fixtures::run(command);
        }
        E2e::Program declaring;
        declaring.start(queues(mix));
        if (!declaring.ready()) throw std::runtime_error("the program did not start: " + E2e::Program::output());
        declaring.stop();
    }
}

void Kestrom::fill(size_t count, const Mix &mix)
{
    std::string script = std::string(KESTROM_SOURCE_DIR) + "/tests/fixtures/e2e-amqp.py";
    std::string pool = mix.ips == 1 ? R"(,"pool":"single")" : "";
    std::vector<std::unique_ptr<std::ofstream>> slices;
    std::string command;
    for (size_t slice = 0; slice < publishers; ++slice)
    {
        std::string file = _harness.dir + "/records" + std::to_string(slice) + ".jsonl";
        slices.push_back(std::make_unique<std::ofstream>(file, std::ios::binary));
        command += "/usr/bin/python3 " + script + " publish '" + _harness.url() + "' outbox" + suffix(mix) +
                   (mix.persistent ? "" : " transient") + " < '" + file + "' & pids=\"$pids $!\"; ";
    }
    for (size_t index = 0; index < count; ++index)
    {
        std::string domain = domainOf(index, mix);
        auto key = _recordKeys.find(domain);
        const std::string dkim = key == _recordKeys.end() ? "" : R"(,"dkim":)" + key->second;
        *slices[index % publishers] << R"({"envelope":"s@)" << domain << R"(","recipient":")" << recipientOf(index, mix)
                                    << R"(","mime":")" << E2e::escaped(message(index, mix)) << '"' << pool << dkim
                                    << "}\n";
    }
    for (auto &slice : slices)
        slice->close();
    // every publisher's status counts, not only the last one's
    command += "status=0; for pid in $pids; do wait $pid || status=1; done; exit $status";
    Fixtures::run(command);
    for (size_t slice = 0; slice < publishers; ++slice)
        std::filesystem::remove(_harness.dir + "/records" + std::to_string(slice) + ".jsonl");
}

void Kestrom::start(const Mix &mix, const std::vector<std::string> &extra)
{
    // the attempt log of one run at a time: the disk is short and the logs of 100,000 messages are not
    std::error_code failed;
    std::filesystem::remove(E2e::Program::sendLog(), failed);
    std::filesystem::remove(E2e::Program::sendBin(), failed);
    // six delivery threads of the eight cores (the end-to-end tests' two would leave most of them idle), one on each
    // core when they sign (see signing()), two outbox consumers: the broker serves one consumer's channel at about
    // 9,000 deliveries a second, and two publishers: one publishing channel's confirms come back at about that rate
    // too, and a message holds its place of the prefetch window until its result is confirmed
    int threads = _signing ? CPU_COUNT(&_cores.tested) : 6;
    std::vector<std::string> options = {"--smtp-threads=" + std::to_string(threads), "--rabbitmq-consumers=2",
                                        "--rabbitmq-publishers=2"};
    std::vector<std::string> declared = queues(mix);
    options.insert(options.end(), declared.begin(), declared.end());
    options.insert(options.end(), extra.begin(), extra.end());
    _mix = mix;
    // the child inherits the affinity: the program and every thread it makes stay on the tested cores
    sched_setaffinity(0, sizeof _cores.tested, &_cores.tested);
    _program.start(options);
    sched_setaffinity(0, sizeof _cores.rest, &_cores.rest);
    _group.add(_program.child().pid());
}

void Kestrom::stop()
{
    // the broker shares the system's group: the program's own share, from its start, goes to the run's log line
    std::ifstream stat("/proc/" + std::to_string(_program.child().pid()) + "/stat");
    std::string line;
    std::getline(stat, line);
    // a program killed by its case already has no stat: nothing to tell then
    const size_t name = line.rfind(')');
    if (name != std::string::npos && name + 2 <= line.size())
    {
        std::istringstream fields(line.substr(name + 2));
        std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
        if (field.size() > 12)
            fprintf(stderr, " the program %.1f s CPU,",
                    double(std::stol(field[11]) + std::stol(field[12])) / double(sysconf(_SC_CLK_TCK)));
    }
    _program.stop();
    Fixtures::run(Fixtures::RabbitMQ::script() + " ctl '" + _harness.broker().dir + "' purge_queue success" +
                  suffix(_mix));
}

} // namespace Bench

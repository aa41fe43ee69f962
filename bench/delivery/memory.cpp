#include "memory.h"

#include "common/goal.h"
#include "fixtures/command.h"

#include <sched.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace Bench
{

namespace
{

using E2e::Harness;
using E2e::Program;

/// One AMQP channel takes at most this many unacknowledged messages (the prefetch field is 16 bits wide).
constexpr size_t widestPrefetch = 65535;
/// Inside the driver's namespace: an address of its loopback where a name server answers every query through the
/// harness's, except those for one domain, which it takes and never answers.
constexpr const char *silentNameServer = "127.0.0.90";
constexpr const char *silence = R"(import socket, sys
listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
listener.bind((sys.argv[1], 53))
silenced = sys.argv[2].lower().encode()
while True:
    query, client = listener.recvfrom(4096)
    labels, at = [], 12
    while at < len(query) and query[at] != 0:
        labels.append(query[at + 1:at + 1 + query[at]])
        at += 1 + query[at]
    if b".".join(labels).lower() == silenced:
        continue
    upstream = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    upstream.settimeout(2)
    try:
        upstream.sendto(query, ("127.0.0.80", 53))
        listener.sendto(upstream.recv(4096), client)
    except OSError:
        pass
    upstream.close()
)";

/// VmRSS of a process in bytes; 0 when it is gone.
size_t resident(pid_t pid)
{
    std::istringstream lines(Fixtures::readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

pid_t broker(const Harness &harness)
{
    return pid_t(std::stol(Fixtures::readFile(const_cast<Harness &>(harness).broker().dir + "/beam.pid")));
}

struct Counts
{
    size_t ready = 0;
    size_t unacknowledged = 0;
};

/// Every queue of the broker with its counts (rabbitmqctl; names may hold spaces, the fields are tab-separated).
std::map<std::string, Counts> queues(Harness &harness)
{
    std::map<std::string, Counts> result;
    std::istringstream lines(Fixtures::run(Fixtures::RabbitMQ::script() + " ctl '" + harness.broker().dir +
                                           "' list_queues --no-table-headers name messages_ready "
                                           "messages_unacknowledged"));
    for (std::string line; std::getline(lines, line);)
    {
        size_t second = line.rfind('\t');
        size_t first = second == std::string::npos || second == 0 ? std::string::npos : line.rfind('\t', second - 1);
        if (first == std::string::npos) continue;
        try
        {
            result[line.substr(0, first)] = {std::stoul(line.substr(first + 1)), std::stoul(line.substr(second + 1))};
        }
        catch (const std::exception &)
        {
            // a line of another shape (a warning of the tool): no queue
        }
    }
    return result;
}

std::string megabytes(double bytes)
{
    char text[32];
    snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

/// What one way of holding the records left where.
struct Hold
{
    size_t before = 0, after = 0;
    size_t brokerBefore = 0, brokerAfter = 0;
    /// Unacknowledged in the outbox at the end: in the program's hands; and what it left there.
    size_t held = 0, ready = 0;
    /// The program's output when it held fewer than all.
    std::string log;
    /// Queues other than the outbox that hold records, with their counts.
    std::string elsewhere;
};

/// Starts the program with the raised prefetch, publishes the records and waits until the outbox is empty and
/// the program's share stays put; the program is killed after (the broker takes back what it held) and every queue
/// purged.
Hold hold(Context &context, const Mix &mix, size_t count, const std::vector<std::string> &options)
{
    Harness &harness = context.harness;
    // one channel per 65535 messages: the window spread over enough consumers to take them all
    size_t consumers = (count + widestPrefetch - 1) / widestPrefetch;
    size_t qos = (count + consumers - 1) / consumers;
    Hold result;
    std::vector<std::string> all = {"--rabbitmq-qos=" + std::to_string(qos),
                                    "--rabbitmq-consumers=" + std::to_string(consumers)};
    all.insert(all.end(), options.begin(), options.end());
    context.kestrom.start(mix, all);
    Program &program = context.kestrom.program();
    if (!program.ready()) throw std::runtime_error("memory: the program did not start: " + Program::output());
    // the resident size settles once the start-up's work is done
    E2e::waitFor(
        [&]
        {
            size_t now = resident(program.child().pid());
            bool settled = now == result.before;
            result.before = now;
            return settled;
        },
        10);
    result.brokerBefore = resident(broker(harness));

    context.kestrom.fill(count, mix);
    // until the program holds them all, or the outbox stands still (what it did not take stays ready there)
    size_t steady = 0;
    std::map<std::string, Counts> last;
    E2e::waitFor(
        [&]
        {
            Counts before = last["outbox"];
            last = queues(harness);
            const Counts &now = last["outbox"];
            steady = now.unacknowledged == before.unacknowledged && now.ready == before.ready ? steady + 1 : 0;
            result.held = now.unacknowledged;
            result.ready = now.ready;
            return result.held >= count || steady >= 3;
        },
        300);
    if (result.held < count) result.log = Program::output();
    result.after = resident(program.child().pid());
    result.brokerAfter = resident(broker(harness));
    // killed: the broker takes back what the program held, at once, and nothing of it is delivered
    program.stop(SIGKILL);
    context.kestrom.stop();
    for (const auto &[name, counts] : last)
        if (name != "outbox" && counts.ready + counts.unacknowledged > 0)
            result.elsewhere += " " + name + ": " + std::to_string(counts.ready + counts.unacknowledged) + ";";
    // nothing of this case may reach the later ones
    for (const auto &[name, counts] : queues(harness))
        if (counts.ready + counts.unacknowledged > 0)
            Fixtures::run(Fixtures::RabbitMQ::script() + " ctl '" + harness.broker().dir + "' purge_queue '" + name +
                          "'");
    return result;
}

/// The goal's verdict: a record the program did not take in is one it was not measured holding.
std::string judged(const Hold &hold, size_t count, double each)
{
    return verdict(each <= 1024, {long(count), long(count) - long(std::min(hold.held, count))});
}

/// Prints what the way of holding left where; the bytes per held message beyond its body (0 when none was held).
double report(const std::string &way, const Hold &hold, size_t count, size_t bytes)
{
    double grown = double(hold.after) - double(hold.before);
    printf("memory: %-10s %zu records of %zu bytes: %zu held by kestrom (outbox unacknowledged), %zu left ready in "
           "the outbox, elsewhere:%s\n",
           way.c_str(), count, bytes, hold.held, hold.ready, hold.elsewhere.empty() ? " none" : hold.elsewhere.c_str());
    if (!hold.log.empty())
        fprintf(stderr, "memory: %s: the program's output:\n%s\n", way.c_str(),
                hold.log.substr(hold.log.size() > 4000 ? hold.log.size() - 4000 : 0).c_str());
    printf("memory: %-10s kestrom RSS %s -> %s (%+.1f MB), broker RSS %s -> %s (%+.1f MB)\n", way.c_str(),
           megabytes(double(hold.before)).c_str(), megabytes(double(hold.after)).c_str(), grown / 1e6,
           megabytes(double(hold.brokerBefore)).c_str(), megabytes(double(hold.brokerAfter)).c_str(),
           (double(hold.brokerAfter) - double(hold.brokerBefore)) / 1e6);
    if (hold.held == 0) return 0;
    double bodies = double(hold.held) * double(bytes);
    double each = (grown - bodies) / double(hold.held);
    printf("memory: %-10s %.0f bytes per held message beyond its body, %s per 100k (goal: at most 1024 bytes): %s\n",
           way.c_str(), each, megabytes(each * 1e5).c_str(), judged(hold, count, each).c_str());
    return each;
}

} // namespace

void memory(Context &context)
{
    const size_t count = context.options.scaled(100000);
    Mix mix;
    mix.domains = 1;
    const std::string domain = domainOf(0, mix);
    printf("Memory: %zu records of %zu bytes to %s, the outbox prefetch raised to take them all\n", count, mix.bytes,
           domain.c_str());

    // held: the name server takes the domain's lookups and never answers, so every record waits in the program for its
    // mail exchanger. The global capacity's queue limit lets them all wait in memory (by default the program
    // keeps 50 there and parks the rest in a broker queue of its own, as it does with whatever a pause or a stalled
    // exchanger keeps it from sending soon); a rule for the domain alone would not do, as loading it asks the
    // silent name server.
    const std::string global = " where id in (select capacity_id from capacity_rules where pool_id = -1 and "
                               "localip = '' and domain = '')";
    Program::settings({"update capacity set maxqueue = " + std::to_string(count * 2) + global});
    E2e::Child silent;
    silent.start({"/usr/bin/python3", "-c", silence, silentNameServer, domain}, context.harness.dir + "/silent.log");
    Hold unresolved =
        hold(context, mix, count,
             {"--dns-nameserver=" + std::string(silentNameServer), "--dns-timeout=300", "--dns-attempts=1"});
    silent.stop();

    // a stored pause of the domain
    Program::settings(
        {"insert into paused (id, server, localip, target, tag, expire) values (92, 1, '', '" + domain + "', '', 0)"});
    Hold paused = hold(context, mix, count, {});
    // -1: the program's own default, as the driver's settings have it
    Program::settings({"delete from paused where id = 92", "update capacity set maxqueue = -1" + global});

    double each = report("unresolved", unresolved, count, mix.bytes);
    report("paused", paused, count, mix.bytes);
    printf("\n");
    fflush(stdout);
    char figure[128];
    snprintf(figure, sizeof figure, "%.0f bytes per held message beyond its body, %zu of %zu held", each,
             unresolved.held, count);
    context.goals.push_back(std::string("at most 1 KB of memory per queued message beyond its body: ") +
                            judged(unresolved, count, each) + ", " + figure);
}

} // namespace Bench

/*
 * Delivered messages per second, side by side, in one run inside the end-to-end harness's namespace (root): the
 * sink ceiling (smtp-source with connection reuse), then the program with its broker draining a pre-filled outbox,
 * then a private Postfix instance draining its pre-filled queue, against the same four counting sinks, the same
 * dnsmasq zone and the same 1 KB message to recipients over 100 domains. The system under test runs on the first
 * eight cores (fewer on a smaller machine), the sinks, dnsmasq and the feeders on the rest.
 *
 *   delivery_bench [--count=N] [--runs=R] [--deadline=SECONDS] [--postfix]
 *
 * Every process ends with the driver: children die with it (parent-death signal) and an alarm ends it at the
 * deadline.
 */
#include "e2e/harness.h"
#include "fixtures/command.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

using E2e::Harness;
using E2e::Program;
using E2e::escaped;

constexpr size_t domainCount = 100;
constexpr size_t coresUnderTest = 8;

struct Settings
{
    size_t count = 20000;
    int runs = 3;
    unsigned deadline = 1500;
    // Postfix's smtp client fails its MX lookups against the zone ("try again") for reasons not yet found, so its
    // case runs only when asked for
    bool postfix = false;
};

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

size_t delivered(Harness &harness)
{
    size_t total = 0;
    for (size_t index = 0; index < E2e::domains.size(); ++index) total += harness.sink(index).counted();
    return total;
}

/// The first eight cores for the system under test, the others for everything else (empty on a small machine).
struct Layout
{
    cpu_set_t tested{};
    cpu_set_t rest{};
    std::string testedList, restList;
};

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

/// The same message for both systems: 1 KB with headers, from s@m<i>.test to r<k>@m<i>.test.
std::string message(size_t index)
{
    std::string domain = "m" + std::to_string(index % domainCount + 1) + ".test";
    std::string recipient = "r" + std::to_string(index) + "@" + domain;
    std::string head = "From: s@" + domain + "\r\nTo: " + recipient + "\r\nSubject: bench " + std::to_string(index) +
                       "\r\nMessage-ID: <" + std::to_string(index) + "@bench.test>\r\n\r\n";
    std::string body;
    while (head.size() + body.size() < 1024) body += std::string(70, 'x') + "\r\n";
    return head + body;
}

std::string recipientOf(size_t index)
{
    return "r" + std::to_string(index) + "@m" + std::to_string(index % domainCount + 1) + ".test";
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

/// Waits until the sinks count `target`; the time it took from `since`, or a negative value at `seconds`.
double until(Harness &harness, size_t target, double since, double seconds)
{
    if (!E2e::waitFor([&] { return delivered(harness) >= target; }, seconds)) return -1;
    return now() - since;
}

/// smtp-source with connection reuse (-d) into the four sinks at once, 20 sessions each.
double ceiling(Harness &harness, const Settings &settings, const Layout &cores)
{
    size_t base = delivered(harness);
    size_t each = settings.count / E2e::domains.size();
    std::string command;
    for (size_t index = 0; index < E2e::domains.size(); ++index)
        command += "taskset -c " + cores.restList + " /usr/sbin/smtp-source -d -s 20 -m " + std::to_string(each) +
                   " -l 1024 -f s@m1.test -t r@" + E2e::domains[index] + " " + harness.sink(index).address() +
                   ":25 & ";
    command += "wait";
    double start = now();
    Fixtures::run(command);
    double seconds = until(harness, base + each * E2e::domains.size(), start, 60);
    return seconds > 0 ? double(each * E2e::domains.size()) / seconds : 0;
}

/// The program drains an outbox filled while it was stopped; messages per second from its start.
double kestrom(Harness &harness, const Settings &settings, const Layout &cores)
{
    std::vector<std::string> records;
    for (size_t index = 0; index < settings.count; ++index)
    {
        std::string recipient = recipientOf(index);
        std::string domain = recipient.substr(recipient.find('@') + 1);
        records.push_back(R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + R"(","mime":")" +
                          escaped(message(index)) + "\"}");
    }
    harness.publish("outbox", records);
    size_t base = delivered(harness);
    Program program;
    // the child inherits the affinity: the program and every thread it makes stay on the tested cores
    sched_setaffinity(0, sizeof cores.tested, &cores.tested);
    double start = now();
    program.start();
    sched_setaffinity(0, sizeof cores.rest, &cores.rest);
    double seconds = until(harness, base + settings.count, start, 300);
    program.stop();
    Fixtures::run(Fixtures::RabbitMQ::script() + " ctl '" + harness.broker().dir + "' purge_queue success");
    if (seconds < 0)
        fprintf(stderr, "kestrom: %zu of %zu delivered in 300 s\n", delivered(harness) - base, settings.count);
    return seconds > 0 ? double(settings.count) / seconds : 0;
}

/// The running Postfix master, for the deadline.
volatile pid_t postfixMaster = 0;

void deadline(int)
{
    if (postfixMaster > 0) kill(postfixMaster, SIGTERM);
    signal(SIGALRM, SIG_DFL);
    raise(SIGALRM);
}

/// A private Postfix instance: its own configuration and queue under the harness's directory, no chroot, IPv4 on
/// 127.0.0.1 only (so that the mail exchangers are not taken for itself), one smtp transport per sending address
/// spread by a random map, connection reuse, no TLS. The package's own service is never touched.
class Postfix
{
public:
    explicit Postfix(const std::string &dir) : _dir(dir)
    {
        // its daemons run as the postfix user, which must pass through the harness's private directory
        std::filesystem::permissions(std::filesystem::path(_dir).parent_path(),
                                     std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                     std::filesystem::perm_options::add);
        std::filesystem::create_directories(_dir + "/etc");
        std::filesystem::create_directories(_dir + "/spool");
        std::filesystem::create_directories(_dir + "/data");
        Fixtures::run("chown postfix '" + _dir + "/data'");
        std::string transports;
        std::string master = "pickup unix n - n 60 1 pickup\n"
                             "cleanup unix n - n - 0 cleanup\n"
                             "qmgr unix n - n 300 1 qmgr\n"
                             "rewrite unix - - n - - trivial-rewrite\n"
                             "bounce unix - - n - 0 bounce\n"
                             "defer unix - - n - 0 bounce\n"
                             "trace unix - - n - 0 bounce\n"
                             "verify unix - - n - 1 verify\n"
                             "flush unix n - n 1000? 0 flush\n"
                             "proxymap unix - - n - - proxymap\n"
                             "smtp unix - - n - - smtp\n"
                             "relay unix - - n - - smtp\n"
                             "showq unix n - n - - showq\n"
                             "error unix - - n - - error\n"
                             "retry unix - - n - - error\n"
                             "discard unix - - n - - discard\n"
                             "local unix - n n - - local\n"
                             "anvil unix - - n - 1 anvil\n"
                             "scache unix - - n - 1 scache\n"
                             "postlog unix-dgram n - n - 1 postlogd\n";
        for (const std::string &source : E2e::sources)
        {
            std::string name = "smtp" + source.substr(source.rfind('.') + 1);
            master += name + " unix - - n - - smtp -o smtp_bind_address=" + source + "\n";
            transports += (transports.empty() ? "" : ",") + name + ":";
            _transports += (_transports.empty() ? "" : " ") + name;
        }
        Fixtures::writeFile(_dir + "/etc/master.cf", master);
        Fixtures::writeFile(_dir + "/etc/main.cf",
                            "compatibility_level = 3.6\n"
                            "queue_directory = " + _dir + "/spool\n"
                            "data_directory = " + _dir + "/data\n"
                            "mail_owner = postfix\n"
                            "setgid_group = postdrop\n"
                            "inet_protocols = ipv4\n"
                            "inet_interfaces = 127.0.0.1\n"
                            "myhostname = postfix.e2e.test\n"
                            "mydestination =\n"
                            "local_recipient_maps =\n"
                            "alias_maps =\n"
                            "alias_database =\n"
                            "relayhost =\n"
                            "maillog_file = " + _dir + "/maillog\n"
                            "maillog_file_prefixes = /tmp, /var\n"
                            "smtp_tls_security_level = none\n"
                            "smtp_destination_concurrency_limit = 20\n"
                            "default_process_limit = 400\n"
                            "smtp_connection_cache_on_demand = yes\n"
                            "sender_dependent_default_transport_maps = randmap:{" + transports + "}\n"
                            "defer_transports = " + _transports + "\n");
    }
    ~Postfix()
    {
        if (_started) postfix("stop");
    }

    void start(const Layout &cores)
    {
        sched_setaffinity(0, sizeof cores.tested, &cores.tested);
        postfix("start");
        sched_setaffinity(0, sizeof cores.rest, &cores.rest);
        _started = true;
        // its master is no child of ours: the deadline ends it by pid
        std::string pid = Fixtures::readFile(_dir + "/spool/pid/master.pid");
        postfixMaster = pid_t(std::stol(pid.substr(pid.find_first_not_of(' '))));
    }

    /// Queues the messages under the defer through sendmail, fourteen at a time; returns once all are deferred.
    void fill(size_t count)
    {
        postconf("defer_transports = " + _transports);
        postfix("reload");
        std::string messages = _dir + "/messages";
        std::filesystem::create_directories(messages);
        std::string list;
        for (size_t index = 0; index < count; ++index)
        {
            std::string file = messages + "/" + std::to_string(index);
            Fixtures::writeFile(file, message(index));
            std::string recipient = recipientOf(index);
            list += "s@" + recipient.substr(recipient.find('@') + 1) + " " + recipient + " " + file + "\n";
        }
        Fixtures::writeFile(_dir + "/list", list);
        Fixtures::run("xargs -P 14 -n 3 sh -c '/usr/sbin/sendmail -C " + _dir + "/etc -f \"$0\" -- \"$1\" < \"$2\"' < " +
                      _dir + "/list");
        if (!E2e::waitFor([&] { return queued("deferred") == count; }, 300))
            throw std::runtime_error("postfix: " + std::to_string(queued("deferred")) + " of " + std::to_string(count) +
                                     " deferred in 300 s");
    }

    /// Lifts the defer and flushes the queue.
    void release()
    {
        postconf("defer_transports =");
        postfix("reload");
        Fixtures::run("/usr/sbin/postqueue -c " + _dir + "/etc -f");
    }

private:
    size_t queued(const std::string &queue) const
    {
        size_t files = 0;
        std::error_code failed;
        for (auto entry = std::filesystem::recursive_directory_iterator(_dir + "/spool/" + queue, failed);
             entry != std::filesystem::recursive_directory_iterator(); entry.increment(failed))
            if (entry->is_regular_file(failed)) ++files;
        return files;
    }
    void postfix(const std::string &command) const
    {
        Fixtures::run("/usr/sbin/postfix -c " + _dir + "/etc " + command + " 2>&1");
    }
    void postconf(const std::string &setting) const
    {
        Fixtures::run("/usr/sbin/postconf -c " + _dir + "/etc -e '" + setting + "'");
    }

    std::string _dir;
    std::string _transports;
    bool _started = false;
};

Postfix *postfixInstance = nullptr;

/// Postfix drains its queue, filled under the defer; messages per second from the release.
double postfix(Harness &harness, const Settings &settings, const Layout &)
{
    postfixInstance->fill(settings.count);
    size_t base = delivered(harness);
    double start = now();
    postfixInstance->release();
    double seconds = until(harness, base + settings.count, start, 300);
    if (seconds < 0)
        fprintf(stderr, "postfix: %zu of %zu delivered in 300 s\n", delivered(harness) - base, settings.count);
    return seconds > 0 ? double(settings.count) / seconds : 0;
}

} // namespace

int main(int argc, char **argv)
{
    Settings settings;
    for (int index = 1; index < argc; ++index)
    {
        std::string argument = argv[index];
        if (argument.rfind("--count=", 0) == 0) settings.count = std::stoul(argument.substr(8));
        else if (argument.rfind("--runs=", 0) == 0) settings.runs = std::stoi(argument.substr(7));
        else if (argument.rfind("--deadline=", 0) == 0) settings.deadline = unsigned(std::stoul(argument.substr(11)));
        // the options scripts/bench gives every benchmark are not ours
        else if (argument == "--postfix") settings.postfix = true;
        else if (argument.rfind("--benchmark_", 0) != 0)
        {
            fprintf(stderr, "usage: %s [--count=N] [--runs=R] [--deadline=SECONDS] [--postfix]\n", argv[0]);
            return 2;
        }
    }
    if (geteuid() != 0)
    {
        // scripts/bench runs every benchmark; this one needs its own namespaces
        printf("delivery_bench: skipped, it needs root\n");
        return 0;
    }
    // at the deadline the driver ends, and with it every child
    signal(SIGALRM, deadline);
    alarm(settings.deadline);

    Layout cores = layout();
    Harness::extraDomains = domainCount;
    sched_setaffinity(0, sizeof cores.rest, &cores.rest);
    Harness &harness = Harness::instance();
    if (!harness.error.empty())
    {
        fprintf(stderr, "the harness did not start: %s\n", harness.error.c_str());
        return 1;
    }
    int status = 0;
    try
    {
        for (size_t index = 0; index < E2e::domains.size(); ++index) harness.sink(index).startCounting();
        Program::settings({});
        {
            // a first start declares the outbox and result queues, so that records can wait there for the next
            Program declaring;
            declaring.start();
            if (!declaring.ready()) throw std::runtime_error("the program did not start: " + Program::output());
            declaring.stop();
        }

        printf("cores %ld: system under test on %s, sinks, dnsmasq and feeders on %s\n",
               sysconf(_SC_NPROCESSORS_ONLN), cores.testedList.c_str(), cores.restList.c_str());
        printf("%zu messages of 1 KB, %zu domains, 4 sending addresses, 1 warm-up + %d runs\n", settings.count,
               domainCount, settings.runs);
        std::vector<std::pair<std::string, double (*)(Harness &, const Settings &, const Layout &)>> cases = {
            {"sink ceiling (smtp-source -d)", ceiling}, {"kestrom", kestrom}};
        std::unique_ptr<Postfix> instance;
        if (settings.postfix)
        {
            instance = std::make_unique<Postfix>(harness.dir + "/postfix");
            instance->start(cores);
            postfixInstance = instance.get();
            cases.emplace_back("postfix", postfix);
        }
        for (const auto &[name, measure] : cases)
        {
            measure(harness, settings, cores);
            std::vector<double> rates;
            for (int run = 0; run < settings.runs; ++run) rates.push_back(measure(harness, settings, cores));
            printf("%-32s median %8.0f msg/s  spread %s\n", name.c_str(), median(rates), spread(rates).c_str());
            fflush(stdout);
        }
    }
    catch (const std::exception &failure)
    {
        fprintf(stderr, "%s\n", failure.what());
        status = 1;
    }
    harness.stop();
    return status;
}

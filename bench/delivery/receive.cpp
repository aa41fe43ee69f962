/*
 * Intake over SMTP, side by side on the same cores: smtp-source sends 1 KB messages from 127.0.0.1 to the program,
 * whose every reply waits until the broker confirmed the persistent record in a durable queue, and to a private
 * Postfix's smtpd, whose every reply waits until its queue file is written (deliveries deferred, so only the intake
 * counts): 20 and 100 sessions at once with a connection per message, and 100 sessions that each send all their
 * messages over one connection (-d). Each case's ceiling first: smtp-source into a counting smtp-sink, which
 * answers at once (with a connection per message smtp-source itself is short of that). The broker's account of
 * each of the program's cases, a session's steps timed by one more client meanwhile, and the program's
 * CPU-bound rate (its messages per CPU second, broker included, times its cores) beside what it reached. Then the
 * flood of distinct header names, timed from the end marker to the reply. Run as root, in the end-to-end harness's
 * namespace (scripts/bench runs it with the others).
 *
 *   receive_bench [--messages=N] [--cases=20,100,100d] [--sources=N] [--no-postfix] [--queue-version=V]
 *                 [--option=...]
 */
#include "broker.h"
#include "common.h"
#include "common/goal.h"
#include "postfix.h"

#include "e2e/harness.h"
#include "fixtures/command.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace Bench;

/// One intake case: sessions at once, and whether each sends all its messages over one connection (-d).
struct Case
{
    size_t sessions;
    bool reuse;

    std::string name() const
    {
        return std::to_string(sessions) +
               (reuse ? " sessions, one connection each" : " sessions, a connection per message");
    }
};

/// smtp-source processes at once, the case's sessions and messages shared among them.
size_t sources = 1;

/// Sends `messages` through smtp-source as the case says to `server` ("host:port"); the seconds it took.
double source(size_t messages, const Case &one, const std::string &server)
{
    std::string command;
    for (size_t index = 0; index < sources; ++index)
        command += "smtp-source -s " + std::to_string(one.sessions / sources) + (one.reuse ? " -d" : "") + " -m " +
                   std::to_string(messages / sources) + " -l 1024 -f s@src.test -t r@d1.test " + server +
                   " 2>&1 & pids=\"$pids $!\"; ";
    const double begun = now();
    Fixtures::run(command + "status=0; for pid in $pids; do wait $pid || status=1; done; exit $status");
    return now() - begun;
}

double source(size_t messages, const Case &one, int port)
{
    return source(messages, one, "127.0.0.1:" + std::to_string(port));
}

std::string steps(int port, const std::atomic<bool> &stop);

/// The case through smtp-source while one more client times a session's steps: the seconds, the steps' line.
double timed(size_t messages, const Case &one, int port, std::string &line)
{
    std::atomic<bool> stop{false};
    std::thread client([&] { line = steps(port, stop); });
    double seconds = 0;
    try
    {
        seconds = source(messages, one, port);
    }
    catch (...)
    {
        stop = true;
        client.join();
        throw;
    }
    stop = true;
    client.join();
    return seconds;
}

/// One system's figures of a case.
struct Figures
{
    double rate = 0;
    double cpu = 0;
};

/// What the server sent from the place `found` gives (npos while there is none), or all of it once `seconds` passed
/// or the server closed.
std::string received(int fd, double seconds, const std::function<size_t(const std::string &)> &found)
{
    std::string text;
    const double deadline = now() + seconds;
    while (now() < deadline)
    {
        const size_t at = found(text);
        if (at != std::string::npos) return text.substr(at);
        pollfd wanted{fd, POLLIN, 0};
        if (poll(&wanted, 1, int((deadline - now()) * 1000) + 1) <= 0) continue;
        char chunk[4096];
        const long got = recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        text.append(chunk, size_t(got));
    }
    return text;
}

/// What the server sent until a line that begins with `code`, or until `seconds` passed.
std::string until(int fd, const std::string &code, double seconds)
{
    return received(fd, seconds,
                    [&code](const std::string &text)
                    {
                        const size_t at = text.rfind(code);
                        const bool line = at != std::string::npos && (at == 0 || text[at - 1] == '\n') &&
                                          text.find("\r\n", at) != std::string::npos;
                        return line ? at : std::string::npos;
                    });
}

/// What the server sent until the last line of a reply of any code ("NNN " and its line end), or until `seconds`.
std::string reply(int fd, double seconds)
{
    return received(fd, seconds,
                    [](const std::string &text)
                    {
                        auto digit = [&text](size_t at) { return std::isdigit(static_cast<unsigned char>(text[at])); };
                        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
                            if (end - at >= 4 && digit(at) && digit(at + 1) && digit(at + 2) && text[at + 3] == ' ')
                                return at;
                        return std::string::npos;
                    });
}

/// A connection to 127.0.0.1 at `port`, or -1.
int connected(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0) return fd;
    close(fd);
    return -1;
}

void say(int fd, const std::string &text)
{
    for (size_t sent = 0; sent < text.size();)
    {
        const long done = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (done <= 0) return;
        sent += size_t(done);
    }
}

/// A message with `names` distinct header names to the program: the seconds from its end marker to the reply.
double flood(size_t names, std::string &answer, size_t &bytes)
{
    const int fd = connected(2525);
    if (fd < 0) return -1;
    until(fd, "220 ", 10);
    say(fd, "EHLO flood.test\r\nMAIL FROM:<s@src.test>\r\nRCPT TO:<r@d1.test>\r\nDATA\r\n");
    until(fd, "354 ", 10);
    std::string message = "From: s@src.test\r\nSubject: flood\r\n";
    for (size_t i = 0; i < names; ++i)
        message += "X-Flood-" + std::to_string(i) + ": v\r\n";
    message += "\r\nbody\r\n";
    bytes = message.size();
    say(fd, message);
    const double begun = now();
    say(fd, ".\r\n");
    // a refusal is as final as an acceptance: the header bounds answer 552 at once
    answer = reply(fd, 600);
    const double took = now() - begun;
    say(fd, "QUIT\r\n");
    close(fd);
    return took;
}

/**
 * Where a session's time goes while the others run: sessions one after another, as smtp-source's (a connection per
 * message, no pipelining), each step timed from the client's side; the median of each step in milliseconds.
 */
std::string steps(int port, const std::atomic<bool> &stop)
{
    static const char *names[] = {"connect+greeting", "EHLO", "MAIL", "RCPT", "DATA", "text+end marker", "QUIT+close"};
    std::vector<std::vector<double>> times(std::size(names));
    const std::string text =
        "From: s@src.test\r\nTo: r@d1.test\r\nSubject: step\r\n\r\n" + std::string(900, 'x') + "\r\n.\r\n";
    while (!stop)
    {
        double at = now();
        auto step = [&](size_t index)
        {
            const double then = now();
            times[index].push_back((then - at) * 1000);
            at = then;
        };
        const int fd = connected(port);
        if (fd < 0) break;
        until(fd, "220 ", 10);
        step(0);
        const char *commands[] = {"EHLO step.test\r\n", "MAIL FROM:<s@src.test>\r\n", "RCPT TO:<r@d1.test>\r\n",
                                  "DATA\r\n"};
        const char *replies[] = {"250 ", "250 ", "250 ", "354 "};
        for (size_t index = 0; index < 4; ++index)
        {
            say(fd, commands[index]);
            until(fd, replies[index], 10);
            step(index + 1);
        }
        say(fd, text);
        until(fd, "250 ", 10);
        step(5);
        say(fd, "QUIT\r\n");
        char rest[512];
        while (recv(fd, rest, sizeof rest, 0) > 0)
        {
        }
        step(6);
        close(fd);
    }
    std::string line;
    for (size_t index = 0; index < times.size(); ++index)
        line += (index == 0 ? "" : ", ") + std::string(names[index]) + " " + (times[index].empty() ? "-" : [&]
            {
                char value[32];
                snprintf(value, sizeof value, "%.2f", median(times[index]));
                return std::string(value);
            }());
    return "  a session's steps meanwhile (" + std::to_string(times[0].size()) + " sessions, median ms): " + line +
           "\n";
}

} // namespace

std::string number(double value)
{
    char text[32];
    snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.2f", value);
    return text;
}

int main(int argc, char **argv)
{
    size_t messages = 20000;
    bool postfixToo = true;
    std::string version = "2";
    std::vector<Case> cases = {{20, false}, {100, false}, {100, true}};
    // the program's options, then the driver's own: more options of the program (--option=...) for a closer look
    std::vector<std::string> options = {"--smtp-range=127.0.0.1/32", "--rabbitmq-inbox=intake"};
    for (int index = 1; index < argc; ++index)
    {
        const std::string argument = argv[index];
        if (argument.rfind("--messages=", 0) == 0)
            messages = std::stoul(argument.substr(11));
        else if (argument.rfind("--option=", 0) == 0)
            options.push_back(argument.substr(9));
        else if (argument == "--no-postfix")
            postfixToo = false;
        else if (argument.rfind("--sources=", 0) == 0)
            sources = std::max<size_t>(1, std::stoul(argument.substr(10)));
        else if (argument.rfind("--queue-version=", 0) == 0)
            version = argument.substr(16);
        else if (argument.rfind("--cases=", 0) == 0)
        {
            // e.g. "20,100,100d": sessions at once, "d" for one connection per session
            cases.clear();
            std::istringstream keys(argument.substr(8));
            for (std::string key; std::getline(keys, key, ',');)
                cases.push_back({std::stoul(key), key.back() == 'd'});
        }
    }
    if (geteuid() != 0)
    {
        printf("receive_bench: skipped, it needs root\n");
        return 0;
    }
    const Layout cores = layout();
    const size_t tested = size_t(CPU_COUNT(&cores.tested));
    sched_setaffinity(0, sizeof cores.tested, &cores.tested);
    E2e::Harness &harness = E2e::Harness::instance();
    sched_setaffinity(0, sizeof cores.rest, &cores.rest);
    if (!harness.error.empty())
    {
        fprintf(stderr, "the harness did not start: %s\n", harness.error.c_str());
        return 1;
    }
    int status = 0;
    try
    {
        pid_t broker = pid_t(std::stol(Fixtures::readFile(harness.broker().dir + "/beam.pid")));
        pin(broker, cores.tested);
        queueVersion(harness, version);
        BrokerProbe probe(harness, broker);
        CpuGroup kestromCpu("receive-kestrom");
        CpuGroup postfixCpu("receive-postfix");
        kestromCpu.add(broker);
        printf("cores %ld: system under test on %s (kestrom with its RabbitMQ node, or Postfix); smtp-source on %s\n",
               sysconf(_SC_NPROCESSORS_ONLN), cores.testedList.c_str(), cores.restList.c_str());

        E2e::Program::settings({});
        E2e::Program program;
        sched_setaffinity(0, sizeof cores.tested, &cores.tested);
        options.insert(options.begin(), "--smtp-threads=" + std::to_string(tested));
        program.start(options);
        sched_setaffinity(0, sizeof cores.rest, &cores.rest);
        kestromCpu.add(program.child().pid());
        std::string line;
        for (const std::string &option : options)
            line += " " + option;
        printf("kestrom:%s; the broker's classic queues at storage version %s (policy), its disk alarm at 1 MB free\n",
               line.c_str(), version.c_str());
        if (!program.ready() ||
            !E2e::waitFor([] { return std::system("bash -c 'exec 3<>/dev/tcp/127.0.0.1/2525' 2>/dev/null") == 0; }, 30))
            throw std::runtime_error("the program did not start:\n" + E2e::Program::output());
        // what smtp-source itself reaches, into a counting sink that answers at once: the ceiling of each case
        E2e::Sink &sink = harness.sink(0);
        sink.startCounting();
        std::vector<double> ceilings;
        for (const Case &one : cases)
            ceilings.push_back(double(messages) / source(messages, one, sink.address() + ":25"));
        source(200, cases.front(), 2525);
        size_t sent = 200;
        std::vector<Figures> ours, theirs;
        std::vector<std::string> accounts;
        for (const Case &one : cases)
        {
            probe.begin();
            const double cpu = kestromCpu.seconds();
            std::string line;
            const double seconds = timed(messages, one, 2525, line);
            ours.push_back({double(messages) / seconds, kestromCpu.seconds() - cpu});
            accounts.push_back("kestrom, " + one.name() + ":\n" + line + probe.end());
            sent += messages;
        }
        // every accepted message a record on the queue: one missing is an answer that lied
        E2e::waitFor([&] { return harness.count("intake") >= sent; }, 60);
        const size_t recorded = harness.count("intake");
        const Answers kestromAnswers = {long(sent), long(sent - std::min(recorded, sent))};
        std::string answer;
        size_t bytes = 0;
        const double flooded = flood(100000, answer, bytes);
        program.stop();

        std::string queued;
        Answers postfixAnswers;
        if (postfixToo)
        {
            Postfix postfix(harness.dir + "/postfix", Policy{}, 400);
            postfix.start(cores, postfixCpu);
            postfix.listen(false);
            source(200, cases.front(), 25);
            for (const Case &one : cases)
            {
                const double cpu = postfixCpu.seconds();
                std::string line;
                const double seconds = timed(messages, one, 25, line);
                theirs.push_back({double(messages) / seconds, postfixCpu.seconds() - cpu});
                accounts.push_back("Postfix, " + one.name() + ":\n" + line);
            }
            queued =
                Fixtures::run("find '" + harness.dir + "/postfix/spool/deferred' '" + harness.dir +
                              "/postfix/spool/active' '" + harness.dir + "/postfix/spool/incoming' -type f | wc -l");
            postfix.stop();
            const size_t expected = 200 + messages * cases.size(), files = std::stoul(queued);
            postfixAnswers = {long(expected), long(expected - std::min(files, expected))};
        }

        printf("%zu messages of 1 KB per case from smtp-source, one recipient each; kestrom: persistent records, "
               "durable queue, publisher confirms; Postfix: smtpd into its queue%s\n",
               messages, queued.empty() ? "" : (" (" + queued.substr(0, queued.find('\n')) + " files queued)").c_str());
        printf(
            "msg/s; CPU s of the %zu messages; the ceiling: smtp-source into a counting smtp-sink (answers at once); "
            "kestrom CPU-bound: its messages per CPU second (program and broker) times its %zu cores\n\n",
            messages, tested);
        printf("| %-38s | %8s | %9s | %8s | %9s | %8s | %6s | %18s |\n", "case", "ceiling", "kestrom/s", "CPU s",
               "Postfix/s", "CPU s", "ratio", "kestrom CPU-bound/s");
        printf("|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(40, '-').c_str(), std::string(10, '-').c_str(),
               std::string(11, '-').c_str(), std::string(10, '-').c_str(), std::string(11, '-').c_str(),
               std::string(10, '-').c_str(), std::string(8, '-').c_str(), std::string(20, '-').c_str());
        std::vector<std::string> goals;
        for (size_t index = 0; index < cases.size(); ++index)
        {
            const Case &one = cases[index];
            // its messages per CPU second (the program with its broker) times the cores it has
            const double bound = double(messages) / ours[index].cpu * double(tested);
            const bool compared = index < theirs.size();
            const double ratio = compared ? ours[index].rate / theirs[index].rate : 0;
            printf("| %-38s | %8s | %9s | %8.1f | %9s | %8s | %6s | %18s |\n", one.name().c_str(),
                   number(ceilings[index]).c_str(), number(ours[index].rate).c_str(), ours[index].cpu,
                   compared ? number(theirs[index].rate).c_str() : "-",
                   compared ? number(theirs[index].cpu).c_str() : "-", compared ? (number(ratio) + "x").c_str() : "-",
                   number(bound).c_str());
            if (one.sessions != 100 || one.reuse) continue;
            if (compared)
                goals.push_back("100 sessions at least 3 times Postfix's smtpd: " +
                                verdict(ratio >= 3, kestromAnswers + postfixAnswers) + ", " + number(ratio) + "x");
            goals.push_back("100 sessions within 20 % of the program's CPU-bound rate (" + number(bound) +
                            " msg/s on " + std::to_string(tested) +
                            " cores): " + verdict(ours[index].rate >= 0.8 * bound, kestromAnswers) + ", " +
                            number(100 * ours[index].rate / bound) +
                            " % of it; smtp-source's own ceiling in this case " + number(ceilings[index]) +
                            " msg/s, the program at " + number(100 * ours[index].rate / ceilings[index]) + " % of it");
        }
        printf("\n");
        for (const std::string &account : accounts)
            printf("%s", account.c_str());
        printf("100,000 distinct header names (%.1f MB): answered in %.3f s with \"%s\"\n\nGoals:\n",
               double(bytes) / 1e6, flooded, answer.substr(0, answer.find('\r')).c_str());
        for (const std::string &goal : goals)
            printf("- %s\n", goal.c_str());
        if (kestromAnswers.wrong > 0 || postfixAnswers.wrong > 0)
        {
            fprintf(stderr, "intake: %zu of %zu messages on the program's queue, Postfix queued %s of %ld\n", recorded,
                    sent, queued.substr(0, queued.find('\n')).c_str(), postfixAnswers.requests);
            status = 1;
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

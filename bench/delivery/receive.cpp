/*
 * Intake over SMTP, side by side on the same cores: smtp-source -s 20 sends 1 KB messages from 127.0.0.1 to the
 * program, whose every reply waits until the broker confirmed the persistent record in a durable queue, and to a
 * private Postfix's smtpd, whose every reply waits until its queue file is written (deliveries deferred, so only
 * the intake counts). Then the flood of distinct header names, timed from the end marker to the reply. Run as
 * root, in the end-to-end harness's namespace (scripts/bench runs it with the others).
 */
#include "common.h"
#include "postfix.h"

#include "e2e/harness.h"
#include "fixtures/command.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace Bench;

/// Sessions at once of smtp-source.
size_t sessions = 20;

/// Sends `messages` through smtp-source with `sessions` sessions at once; the seconds it took.
double source(size_t messages, int port)
{
    const double begun = now();
    Fixtures::run("smtp-source -s " + std::to_string(sessions) + " -m " + std::to_string(messages) +
                  " -l 1024 -f s@src.test -t r@d1.test "
                  "127.0.0.1:" +
                  std::to_string(port) + " 2>&1");
    return now() - begun;
}

/// What the server sent until a line that begins with `code`, or until `seconds` passed.
std::string until(int fd, const std::string &code, double seconds)
{
    std::string text;
    const double deadline = now() + seconds;
    while (now() < deadline)
    {
        const size_t at = text.rfind(code);
        if (at != std::string::npos && (at == 0 || text[at - 1] == '\n') && text.find("\r\n", at) != std::string::npos)
            return text.substr(at);
        pollfd wanted{fd, POLLIN, 0};
        if (poll(&wanted, 1, int((deadline - now()) * 1000) + 1) <= 0) continue;
        char chunk[4096];
        const long got = recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        text.append(chunk, size_t(got));
    }
    return text;
}

/// A message with `names` distinct header names to the program: the seconds from its end marker to the reply.
double flood(size_t names, std::string &answer, size_t &bytes)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(2525);
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0)
    {
        close(fd);
        return -1;
    }
    auto say = [fd](const std::string &text)
    {
        for (size_t sent = 0; sent < text.size();)
        {
            const long done = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (done <= 0) return;
            sent += size_t(done);
        }
    };
    until(fd, "220 ", 10);
    say("EHLO flood.test\r\nMAIL FROM:<s@src.test>\r\nRCPT TO:<r@d1.test>\r\nDATA\r\n");
    until(fd, "354 ", 10);
    std::string message = "From: s@src.test\r\nSubject: flood\r\n";
    for (size_t i = 0; i < names; ++i)
        message += "X-Flood-" + std::to_string(i) + ": v\r\n";
    message += "\r\nbody\r\n";
    bytes = message.size();
    say(message);
    const double begun = now();
    say(".\r\n");
    answer = until(fd, "250", 600);
    const double took = now() - begun;
    say("QUIT\r\n");
    close(fd);
    return took;
}

} // namespace

int main(int argc, char **argv)
{
    size_t messages = 20000;
    bool postfixToo = true;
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
        else if (argument.rfind("--sessions=", 0) == 0)
            sessions = std::stoul(argument.substr(11));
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
        if (!program.ready() ||
            !E2e::waitFor([] { return std::system("bash -c 'exec 3<>/dev/tcp/127.0.0.1/2525' 2>/dev/null") == 0; }, 30))
            throw std::runtime_error("the program did not start:\n" + E2e::Program::output());
        source(200, 2525);
        double cpu = kestromCpu.seconds();
        const double kestromSeconds = source(messages, 2525);
        const double kestromCpuSeconds = kestromCpu.seconds() - cpu;
        if (!E2e::waitFor([&] { return harness.count("intake") >= messages + 200; }, 60))
            throw std::runtime_error("the intake queue holds " + std::to_string(harness.count("intake")));
        std::string answer;
        size_t bytes = 0;
        const double flooded = flood(100000, answer, bytes);
        program.stop();

        printf("%zu messages of 1 KB, smtp-source -s %zu, one recipient each\n", messages, sessions);
        printf("  kestrom (persistent records, durable queue, publisher confirms): %.0f messages/s, %.1f CPU s\n",
               double(messages) / kestromSeconds, kestromCpuSeconds);
        printf("100,000 distinct header names (%.1f MB): answered in %.3f s with \"%s\"\n", double(bytes) / 1e6,
               flooded, answer.substr(0, answer.find('\r')).c_str());
        if (!postfixToo)
        {
            harness.stop();
            return 0;
        }
        Postfix postfix(harness.dir + "/postfix", Policy{}, 400);
        postfix.start(cores, postfixCpu);
        postfix.listen(false);
        source(200, 25);
        cpu = postfixCpu.seconds();
        const double postfixSeconds = source(messages, 25);
        const double postfixCpuSeconds = postfixCpu.seconds() - cpu;
        const std::string queued =
            Fixtures::run("find '" + harness.dir + "/postfix/spool/deferred' '" + harness.dir +
                          "/postfix/spool/active' '" + harness.dir + "/postfix/spool/incoming' -type f | wc -l");
        postfix.stop();

        printf("  Postfix smtpd into its queue (%s files queued): %.0f messages/s, %.1f CPU s\n",
               queued.substr(0, queued.find('\n')).c_str(), double(messages) / postfixSeconds, postfixCpuSeconds);
        printf("  ratio kestrom / Postfix: %.2f\n", postfixSeconds / kestromSeconds);
    }
    catch (const std::exception &failure)
    {
        fprintf(stderr, "%s\n", failure.what());
        status = 1;
    }
    harness.stop();
    return status;
}

/*
 * The crash reporter in crashing children: each run execs the helper program
 * (crashhelper.cpp), which installs the reporter as the server does and
 * crashes in the way its first argument names; the test reads the child's log
 * file and how it died. The sanitizers' own handlers of the three signals are
 * switched off for the children, so the reporter sees the default actions as
 * the previous ones, as in a plain build.
 *
 * Posting goes to tests/fixtures/crashreceiver.py on 127.0.70.1 (9443 answers
 * 200, 9444 answers 500, 9445 presents a certificate nobody trusts; nothing
 * listens on 9446), whose CA the children trust through SSL_CERT_FILE. This
 * process has its own resolv.conf (a name server on 127.0.116.53, where
 * nothing listens) and hosts file (crash.example.com), which the children
 * share.
 */
#include "fixtures/command.h"
#include "fixtures/crashes.h"
#include "fixtures/pythonserver.h"
#include "fixtures/systemfiles.h"
#include "foundation/json/value.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace
{

constexpr const char *address = "127.0.70.1";
constexpr const char *nameserver = "127.0.116.53";

class Receiver : public ::testing::Environment
{
public:
    void SetUp() override
    {
        try
        {
            directory = std::make_unique<Fixtures::TempDir>("crashreceiver");
            _pid = Fixtures::startPython(KESTROM_SOURCE_DIR "/tests/fixtures/crashreceiver.py",
                                         {directory->path.string(), address, "9443", std::to_string(getpid())},
                                         "the crash-report receiver did not start (python3, openssl?)");
            Fixtures::SystemFiles::install(std::string("nameserver ") + nameserver + "\noptions timeout:1 attempts:1\n",
                                           std::string(address) + " crash.example.com\n");
        }
        catch (const std::exception &exception)
        {
            error = exception.what();
        }
    }

    void TearDown() override
    {
        Fixtures::stopPython(_pid);
        directory.reset();
    }

    /// The requests received so far, one JSON object each.
    std::vector<Norvander::JSON::Value> requests() const
    {
        std::vector<Norvander::JSON::Value> all;
        std::istringstream lines(Fixtures::readFile(directory->path / "requests.log"));
        for (std::string line; std::getline(lines, line);)
            all.push_back(Norvander::JSON::parse(line.c_str()));
        return all;
    }

    static Receiver *instance;
    std::unique_ptr<Fixtures::TempDir> directory;
    std::string error;

private:
    pid_t _pid = -1;
};

Receiver *Receiver::instance = static_cast<Receiver *>(::testing::AddGlobalTestEnvironment(new Receiver));

struct Message
{
    std::string level;
    std::string text;
};

/// How one child ended and what it logged.
struct Crash
{
    int signal = 0;  // 0: not by a signal
    int status = -1; // the exit status when it exited
    bool hung = false;
    double seconds = 0;
    std::vector<Message> messages;
    std::string errors; // what it wrote to standard error

    /// The index of the first message with this text, or -1.
    int find(const std::string &text) const
    {
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i].text == text) return int(i);
        return -1;
    }
    bool any(const std::string &level) const
    {
        for (const auto &message : messages)
            if (message.level == level) return true;
        return false;
    }
};

/**
 * The log file's messages, one a line (a line without a label and a time is a failure). The lines of the stack, the
 * threads and the libraries of a crash report are a message each; they come back here as one message a part, each
 * line ended by a newline, so that a report is nine messages.
 */
std::vector<Message> messages(const std::string &file)
{
    std::vector<Message> all;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);)
    {
        bool starts = false;
        for (const char *label : {"[Critical] [", "[Warning]  [", "[Info]     ["})
            if (line.rfind(label, 0) == 0 && line.find("] ", 12) != std::string::npos)
            {
                all.push_back({line.substr(1, line.find(']') - 1), line.substr(line.find("] ", 12) + 2)});
                starts = true;
                break;
            }
        EXPECT_TRUE(starts) << "a line of its own: " << line;
    }
    std::vector<Message> grouped;
    for (size_t i = 0; i < all.size(); ++i)
    {
        grouped.push_back(all[i]);
        const auto next = [&](size_t from) { return from < all.size() ? all[from].text : std::string(); };
        const std::string &heading = all[i].text;
        const char *end = heading == "Backtrace: " ? "Threads: " : heading == "Threads: " ? "Libraries: " : nullptr;
        if (heading == "Libraries: ") end = "";
        if (end == nullptr) continue;
        Message part{all[i].level, ""};
        while (i + 1 < all.size() && next(i + 1) != end)
            part.text.append(all[++i].text).push_back('\n');
        grouped.push_back(part);
    }
    return grouped;
}

/// Runs the helper with the configuration arguments and waits for its end, at most `bound` seconds.
Crash run(const std::string &mode, const std::vector<std::string> &options = {}, int bound = 20)
{
    Fixtures::TempDir dir("crash");
    std::vector<std::string> arguments{KESTROM_CRASH_HELPER, mode, "--ignore-global-config",
                                       "--application-log=" + dir / "kestrom.log",
                                       "--database=sqlite://" + dir / "s.sqlite"};
    for (const char *log : {"send", "received", "download", "www"})
    {
        arguments.push_back("--" + std::string(log) + "-log=" + dir / (std::string(log) + ".log"));
        arguments.push_back("--" + std::string(log) + "-bin-log=" + dir / (std::string(log) + ".bin"));
    }
    arguments.insert(arguments.end(), options.begin(), options.end());
    // the sanitizers would take the signals themselves; nothing of them is reported from a crashing child
    std::vector<std::string> environment{
        "ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigill=0:handle_sigbus=0:detect_leaks=0",
        "SSL_CERT_FILE=" + Receiver::instance->directory->path.string() + "/ca.pem"};
    for (char **variable = environ; *variable != nullptr; ++variable)
        if (strncmp(*variable, "ASAN_OPTIONS=", 13) != 0 && strncmp(*variable, "SSL_CERT_FILE=", 14) != 0)
            environment.emplace_back(*variable);
    std::vector<char *> argv, envp;
    for (auto &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (auto &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0)
    {
        // the signal's end, without core files from every run
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        int errors = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (errors < 0 || dup2(errors, STDERR_FILENO) < 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    Crash crash;
    int handle = int(syscall(SYS_pidfd_open, pid, 0));
    pollfd ended{handle, POLLIN, 0};
    if (handle < 0 || poll(&ended, 1, bound * 1000) != 1)
    {
        crash.hung = true;
        kill(pid, SIGKILL);
    }
    if (handle >= 0) close(handle);
    int status = 0;
    waitpid(pid, &status, 0);
    crash.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFSIGNALED(status)) crash.signal = WTERMSIG(status);
    if (WIFEXITED(status)) crash.status = WEXITSTATUS(status);
    crash.messages = messages(Fixtures::readFile(dir / "kestrom.log"));
    crash.errors = Fixtures::readFile(dir / "stderr");
    return crash;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> all;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        all.push_back(line);
    return all;
}

class CrashReporter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KESTROM_CRASHES_ON_PURPOSE();
        ASSERT_EQ(Receiver::instance->error, "");
    }
};

struct Case
{
    const char *name;
    const char *mode;
    int signal;
    const char *thread;
    const char *exception;
    const char *threads;
};

// The helper's threads: "main" (the initial one), the log's "log", and in "smtp" eight workers.
const Case cases[] = {
    {"null pointer write", "segv", SIGSEGV, "main", "", "log:1\nmain:1\n"},
    {"uncaught runtime error", "terminate", SIGABRT, "main", "std::runtime_error:crash test: Grüße, déjà vu ✓",
     "log:1\nmain:1\n"},
    {"uncaught int", "int", SIGABRT, "main", "int:other", "log:1\nmain:1\n"},
    {"raised SIGILL", "ill", SIGILL, "main", "", "log:1\nmain:1\n"},
    {"SIGSEGV sent to the process", "kill", SIGSEGV, "main", "", "log:1\nmain:1\n"},
    {"fault on one of eight smtp threads", "smtp", SIGSEGV, "smtp", "", "log:1\nmain:1\nsmtp:8\n"},
};

TEST_F(CrashReporter, LogsNineMessagesAndDiesByItsSignal)
{
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Crash crash = run(c.mode, {"--disable-crash-post"});
        EXPECT_FALSE(crash.hung);
        EXPECT_EQ(crash.signal, c.signal);
        int first =
            crash.find("Kestrom was killed by signal " + std::to_string(c.signal) + " in '" + c.thread + "' thread.");
        ASSERT_GE(first, 0);
        ASSERT_GE(crash.messages.size(), size_t(first) + 9);
        const Message *report = &crash.messages[size_t(first)];
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(report[i].level, "Critical") << i;
        EXPECT_EQ(report[1].text, std::string("Exception: ") + c.exception);
        EXPECT_EQ(report[2].text, "Backtrace: ");
        // function (module) [frame], innermost first: the handler's own frames come before the crash site
        std::vector<std::string> frames = lines(report[3].text);
        EXPECT_GE(frames.size(), 3u);
        for (const auto &frame : frames)
            EXPECT_TRUE(frame.find(" (") != std::string::npos && frame.find(") [") != std::string::npos &&
                        frame.back() == ']')
                << frame;
        EXPECT_EQ(report[3].text.back(), '\n');
        EXPECT_EQ(report[4].text, "Threads: ");
        EXPECT_EQ(report[5].text, c.threads);
        EXPECT_EQ(report[6].text, "Libraries: ");
        std::vector<std::string> mappings = lines(report[7].text);
        ASSERT_FALSE(mappings.empty());
        bool helper = false;
        for (const auto &mapping : mappings)
        {
            std::istringstream fields(mapping);
            std::string range, permissions;
            fields >> range >> permissions;
            // executable ones only, such as r-xp (the vsyscall page is --xp); never r--p or rw-p
            EXPECT_TRUE(permissions.size() == 4 && permissions[2] == 'x') << mapping;
            helper = helper || mapping.find(KESTROM_CRASH_HELPER) != std::string::npos;
        }
        EXPECT_TRUE(helper);
        EXPECT_EQ(report[8].text, "");
        // posting is off: no outcome
        EXPECT_FALSE(crash.any("Info"));
        EXPECT_FALSE(crash.any("Warning"));
    }
}

TEST_F(CrashReporter, EndsAlsoWhenTheHandlerFailsOrHangs)
{
    // a fault while collecting takes the default action and does not enter the handler again
    Crash fault = run("handler-fault");
    EXPECT_FALSE(fault.hung);
    EXPECT_EQ(fault.signal, SIGSEGV);
    EXPECT_FALSE(fault.any("Critical"));

    // the handler waits for a lock the crashing thread holds: the bound still ends the process by its signal
    Crash blocked = run("handler-blocked", {}, 40);
    EXPECT_FALSE(blocked.hung);
    EXPECT_EQ(blocked.signal, SIGSEGV);
    EXPECT_GE(blocked.seconds, 10);
    EXPECT_LT(blocked.seconds, 25);
    EXPECT_FALSE(blocked.any("Critical"));
    // but the stack it captured before it hung is on standard error, down to the helper's own frames
    const std::string heading =
        "The crash report of signal 11 did not finish within 15 s; the crashed thread's stack:\n";
    size_t at = blocked.errors.find(heading);
    ASSERT_NE(at, std::string::npos) << blocked.errors;
    std::vector<std::string> frames = lines(blocked.errors.substr(at + heading.size()));
    EXPECT_GE(frames.size(), 3u) << blocked.errors;
    bool helper = false;
    for (const auto &frame : frames)
        helper = helper || frame.rfind(KESTROM_CRASH_HELPER, 0) == 0;
    EXPECT_TRUE(helper) << blocked.errors;
}

TEST_F(CrashReporter, DisabledInstallsNothing)
{
    size_t before = Receiver::instance->requests().size();
    Crash crash = run("segv", {"--disable-crash-report", "--crash-report-url=https://crash.example.com:9443/"});
    EXPECT_EQ(crash.signal, SIGSEGV);
    EXPECT_FALSE(crash.any("Critical"));
    EXPECT_EQ(Receiver::instance->requests().size(), before);
}

struct Post
{
    const char *name;
    const char *mode;
    int signal;
    std::vector<std::string> options;
    const char *outcome; // null: none
    int port;            // where the receiver sees the report; 0: nowhere
};

TEST_F(CrashReporter, PostsTheReport)
{
    const Post posts[] = {
        {"filed",
         "terminate",
         SIGABRT,
         {"--crash-report-url=https://crash.example.com:9443/some/path"},
         "Succesfully filed automatic crash report",
         9443},
        {"filed with status 500",
         "segv",
         SIGSEGV,
         {"--crash-report-url=https://crash.example.com:9444/"},
         "Succesfully filed automatic crash report",
         9444},
        {"untrusted certificate",
         "segv",
         SIGSEGV,
         {"--crash-report-url=https://crash.example.com:9445/"},
         "Failed to send automatic crash report: peer certificate not verified",
         0},
        {"closed port",
         "segv",
         SIGSEGV,
         {"--crash-report-url=https://crash.example.com:9446/"},
         "Failed to send automatic crash report: Connect failure",
         0},
        {"unresolvable host",
         "ill",
         SIGILL,
         {"--crash-report-url=https://nowhere.example.com:9443/"},
         "Failed to send automatic crash report: IP lookup error",
         0},
        {"no URL", "segv", SIGSEGV, {}, nullptr, 0},
        {"posting off",
         "segv",
         SIGSEGV,
         {"--crash-report-url=https://crash.example.com:9443/", "--disable-crash-post"},
         nullptr,
         0},
    };
    for (const Post &post : posts)
    {
        SCOPED_TRACE(post.name);
        size_t before = Receiver::instance->requests().size();
        Crash crash = run(post.mode, post.options);
        EXPECT_FALSE(crash.hung);
        EXPECT_EQ(crash.signal, post.signal);
        int first = crash.find("Kestrom was killed by signal " + std::to_string(post.signal) + " in 'main' thread.");
        ASSERT_GE(first, 0);
        // the outcome is the one message after the nine
        std::vector<Message> after(crash.messages.begin() + std::min<long>(first + 9, long(crash.messages.size())),
                                   crash.messages.end());
        if (post.outcome == nullptr)
            EXPECT_TRUE(after.empty());
        else
        {
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(after[0].level, post.port != 0 ? "Info" : "Warning");
            EXPECT_EQ(after[0].text, post.outcome);
        }
        std::vector<Norvander::JSON::Value> requests = Receiver::instance->requests();
        ASSERT_EQ(requests.size(), before + (post.port != 0 ? 1 : 0));
        if (post.port == 0) continue;
        const Norvander::JSON::Value &request = requests.back();
        EXPECT_EQ(request.get("port").numeric(), post.port);
        std::vector<std::string> head = lines(request.get("head").str());
        std::string body = Fixtures::run("echo '" + request.get("body").str() + "' | base64 -d");
        ASSERT_EQ(head.size(), 5u);
        EXPECT_EQ(head[0], "POST /crashreport HTTP/1.1\r");
        EXPECT_EQ(head[1], "Content-Length: " + std::to_string(body.size()) + "\r");
        EXPECT_EQ(head[2], "Content-Type: application/json\r");
        EXPECT_EQ(head[3].rfind("Host: crash.example.com", 0), 0u) << head[3];
        EXPECT_EQ(head[4], "User-Agent: Norvander Http Client");

        Norvander::JSON::Value report = Norvander::JSON::parse(body.c_str(), body.size());
        std::vector<std::string> names;
        std::vector<fjson_type> types;
        report.members(
            [&](const char *name, const Norvander::JSON::Value &value)
            {
                names.emplace_back(name);
                types.push_back(value.type());
            });
        EXPECT_EQ(names, (std::vector<std::string>{"version", "distro", "revision", "hostname", "os", "exception",
                                                   "signal", "thread", "stack", "libraries", "threads"}));
        for (size_t i = 0; i < types.size(); ++i)
            EXPECT_EQ(types[i], names[i] == "signal" ? fjson_type_int : fjson_type_string) << names[i];
        EXPECT_EQ(report.get("signal").numeric(), post.signal);
        EXPECT_EQ(report.get("thread").str(), "main");
        EXPECT_EQ(report.get("threads").str(), "log:1\nmain:1\n");
        EXPECT_EQ(report.get("version").str(), "5.16.2");
        EXPECT_NE(report.get("revision").str(), "");
        // the same texts as the log's messages
        EXPECT_EQ(report.get("stack").str(), crash.messages[size_t(first) + 3].text);
        EXPECT_EQ(report.get("libraries").str(), crash.messages[size_t(first) + 7].text);
        EXPECT_EQ(std::string("Exception: ") + report.get("exception").str(), crash.messages[size_t(first) + 1].text);
        char host[256] = {};
        gethostname(host, sizeof host);
        EXPECT_EQ(report.get("hostname").str(), host);
        EXPECT_EQ(report.get("os").str().rfind("Linux; ", 0), 0u);
    }
}

} // namespace

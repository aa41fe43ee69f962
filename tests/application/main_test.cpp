/*
 * The executable as its users run it: each case starts the built program as a
 * child with a command line, and reads its exit status and standard streams.
 * The private broker (tests/fixtures/rabbitmq), an SQLite settings file and a
 * directory store in a temporary directory; SMTP on 127.0.113.2, the console
 * on 127.0.113.3; silent listeners on 127.0.113.1 stand for a store that never
 * answers and for a broker that must never be reached.
 */
#include "application/helpers.h"
#include "fixtures/command.h"
#include "fixtures/rabbitmq.h"
#include "fixtures/systemfiles.h"
#include "foundation/toolbox/tempdir.h"
#include "sql/connection.h"
#include "sql/dsn.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

const char *const smtpAddress = "127.0.113.2";
const char *const consoleAddress = "127.0.113.3";
const int smtpPort = 10130;
const int consolePort = 10131;
// nothing listens there: a refused connection
const char *const closedBroker = "amqp://127.0.113.1:9/";

class Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // the resolvers of a started server read the system's setup; the name server is silent
        Fixtures::SystemFiles::install("nameserver 127.0.113.53\n", "127.0.0.1 localhost\n");
        // the server of a daemon start becomes this process's child when its starting process ends
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
};
const auto *const environment = ::testing::AddGlobalTestEnvironment(new Environment);

Fixtures::RabbitMQ &broker()
{
    Fixtures::RabbitMQ &node = Fixtures::RabbitMQ::instance();
    EXPECT_EQ(node.error, "");
    return node;
}

/// A listener on 127.0.113.1 that never accepts: the kernel completes connections, nobody answers them.
class Silent
{
public:
    explicit Silent(int port) : _port(port)
    {
        _fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, "127.0.113.1", &where.sin_addr);
        if (bind(_fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || listen(_fd, 16) != 0)
            ADD_FAILURE() << "cannot listen on 127.0.113.1:" << port << ": " << strerror(errno);
    }
    ~Silent() { close(_fd); }

    std::string url(const std::string &scheme, const std::string &rest = "/", const std::string &login = "") const
    {
        return scheme + "://" + login + "127.0.113.1:" + std::to_string(_port) + rest;
    }
    /// Whether anything connected so far.
    bool reached() const
    {
        int accepted = accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) return false;
        close(accepted);
        return true;
    }

private:
    int _port;
    int _fd = -1;
};

/// The built program as a child, its standard output and error read through pipes.
class Program
{
public:
    /// Where the child's standard output and error go: pipes, or a terminal (a pty) for standard error or for all
    /// three.
    enum Streams
    {
        pipes,
        errorOnTerminal,
        onTerminal
    };

    explicit Program(const std::vector<std::string> &arguments, Streams streams = pipes)
    {
        int out[2], err[2];
        if (streams != pipes)
        {
            // the terminal's side is read as err(); it is the child's controlling terminal, so that ^C is a Ctrl-C
            if (openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
            fcntl(err[0], F_SETFD, FD_CLOEXEC);
            fcntl(err[1], F_SETFD, FD_CLOEXEC);
        }
        else if (pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        _terminal = streams != pipes ? err[0] : -1;
        _pid = fork();
        if (_pid == 0)
        {
            int input = open("/dev/null", O_RDONLY);
            if (streams != pipes)
            {
                setsid();
                ioctl(err[1], TIOCSCTTY, 0);
                if (streams == onTerminal) input = err[1];
            }
            dup2(input, 0);
            dup2(streams == onTerminal ? err[1] : out[1], 1);
            dup2(err[1], 2);
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(KESTROM_EXECUTABLE));
            for (const std::string &argument : arguments)
                argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            execv(KESTROM_EXECUTABLE, argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        _out = out[0];
        _err = err[0];
        fcntl(_out, F_SETFL, O_NONBLOCK);
        fcntl(_err, F_SETFL, O_NONBLOCK);
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    ~Program()
    {
        if (_pid > 0 && _status < 0)
        {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        close(_out);
        close(_err);
    }

    pid_t pid() const { return _pid; }

    /**
     * Waits for the end (at most `seconds`, then kills) and returns the exit
     * status, -signal for a death by signal. What the streams hold by then is in
     * out() and err(); a server of a daemon start may still hold them open.
     */
    int wait(int seconds = 90)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (waitpid(_pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ADD_FAILURE() << "the program did not end within " << seconds << " s";
                kill(_pid, SIGKILL);
                waitpid(_pid, &status, 0);
                break;
            }
            pollfd fds[2] = {{_out, POLLIN, 0}, {_err, POLLIN, 0}};
            poll(fds, 2, 50);
            drain();
        }
        drain();
        _status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return _status;
    }

    const std::string &out() const { return _stdout; }
    /// Standard error, or the terminal's output when the child has one.
    const std::string &err() const { return _stderr; }

    /// Reads the streams until `done` holds or `seconds` pass; whether it held.
    bool await(const std::function<bool()> &done, int seconds = 60)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (drain(); !done(); drain())
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd fds[2] = {{_out, POLLIN, 0}, {_err, POLLIN, 0}};
            poll(fds, 2, 50);
        }
        return true;
    }

    /// Types into the child's terminal.
    void type(const std::string &keys)
    {
        ASSERT_EQ(::write(_terminal, keys.data(), keys.size()), ssize_t(keys.size()));
    }

private:
    void drain()
    {
        char buffer[4096];
        for (ssize_t got; (got = read(_out, buffer, sizeof buffer)) > 0;)
            _stdout.append(buffer, size_t(got));
        for (ssize_t got; (got = read(_err, buffer, sizeof buffer)) > 0;)
            _stderr.append(buffer, size_t(got));
    }

    pid_t _pid = -1;
    int _out = -1, _err = -1;
    int _terminal = -1;
    int _status = -1;
    std::string _stdout, _stderr;
};

/// The last text on standard error, as main prints a start-up failure: an empty line, the text, an empty line.
std::string failure(const std::string &err)
{
    if (err.size() < 3 || err.compare(err.size() - 2, 2, "\n\n") != 0) return "not ended by an empty line: " + err;
    size_t begin = err.rfind("\n\n", err.size() - 3);
    // a failure before anything was logged is the whole output
    if (begin == std::string::npos && err[0] == '\n') return err.substr(1, err.size() - 3);
    if (begin == std::string::npos) return "no empty line before the text: " + err;
    return err.substr(begin + 2, err.size() - begin - 4);
}

/**
 * HTTP/1.0 GET / to the console: the status line, or empty when nothing
 * answers yet.
 */
std::string console()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(consolePort);
    inet_pton(AF_INET, consoleAddress, &where.sin_addr);
    timeval limit{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0)
    {
        const char request[] = "GET / HTTP/1.0\r\nHost: console\r\n\r\n";
        if (write(fd, request, sizeof request - 1) == ssize_t(sizeof request - 1))
        {
            char buffer[512];
            for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
                answer.append(buffer, size_t(got));
        }
    }
    close(fd);
    return answer.substr(0, answer.find("\r\n"));
}

/// The console's status line once it answers, polled for at most 60 s while the process lives.
std::string awaitConsole(pid_t pid)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline)
    {
        std::string line = console();
        if (!line.empty()) return line;
        if (kill(pid, 0) != 0) return "the server is gone";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "no answer";
}

bool exists(const std::string &path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

class Main : public ::testing::Test
{
protected:
    /// A command line of a server that reads nothing outside the test's directory, and the extra options.
    std::vector<std::string> options(const std::vector<std::string> &extra = {},
                                     const std::string &database = "s.sqlite") const
    {
        std::vector<std::string> all = {
            "--ignore-global-config", "--application-log=stderr", "--database=sqlite://" + dir.path(database),
            "--lock=" + lock(),       "--server-id=13",           "--storage-address=dir://" + dir.path("store")};
        for (auto &option :
             ApplicationTest::serverOptions("127.0.113.53", smtpAddress, smtpPort, consoleAddress, consolePort))
            all.push_back(option);
        for (const char *log : {"send", "received", "download", "www"})
        {
            all.push_back("--" + std::string(log) + "-log=" + dir.path(std::string(log) + ".log"));
            all.push_back("--" + std::string(log) + "-bin-log=" + dir.path(std::string(log) + ".bin"));
        }
        // a broker given by the case wins: the last occurrence of an option counts
        all.push_back("--rabbitmq-address=" + broker().url(false));
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    std::string lock() const { return dir.path("kestrom.pid"); }

    /// The rows of the vapid table: public, private and subject joined by "|".
    std::vector<std::string> vapid(const std::string &database = "s.sqlite") const
    {
        Norvander::Sql::Connection connection(Norvander::Sql::Dsn("sqlite://" + dir.path(database)));
        std::vector<std::string> rows;
        for (auto row : Norvander::Sql::Rows(&connection, std::string("select public, private, subject from vapid")))
            rows.push_back(row["public"].str() + "|" + row["private"].str() + "|" + row["subject"].str());
        return rows;
    }

    void execute(const std::string &database, const std::string &statement) const
    {
        Norvander::Sql::Connection connection(Norvander::Sql::Dsn("sqlite://" + dir.path(database)));
        ASSERT_TRUE(Norvander::Sql::Statement(&connection, statement).execute()) << statement;
    }

    TempDir dir;
};

/// The bytes of a base64url text without padding; "invalid" for other characters.
std::string unbase64url(const std::string &text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string bytes;
    unsigned bits = 0, count = 0;
    for (char c : text)
    {
        size_t value = alphabet.find(c);
        if (value == std::string::npos) return "invalid";
        bits = (bits << 6) | unsigned(value);
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            bytes += char((bits >> count) & 0xff);
        }
    }
    return bytes;
}

TEST_F(Main, StartUpFailuresEndWithTheirTextBetweenEmptyLines)
{
    Silent silent(10132);
    Silent untouched(10133);
    struct Case
    {
        const char *shows;
        std::vector<std::string> extra;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"an unknown user", {"--user=no-such-user-113"}, "no-such-user-113: user does not exist"},
        {"no broker answers", {"--rabbitmq-address=" + std::string(closedBroker)}, "No AMQP server is accessible"},
        {"no cluster broker answers",
         {"--cluster-address=" + std::string(closedBroker)},
         "No AMQP server is accessible"},
        // the store fails before anything speaks to the broker, whose address here is a listener that must stay idle
        {"a store that refuses",
         {"--storage-address=http://127.0.113.1:9/", "--rabbitmq-address=" + untouched.url("amqp")},
         "Error with \"storage-address\" value \"http://127.0.113.1:9/\": storage is inconsistent: failed to store a "
         "test resource"},
        {"a store that never answers",
         {"--storage-address=" + silent.url("http"), "--storage-timeout=1",
          "--rabbitmq-address=" + untouched.url("amqp")},
         "Error with \"storage-address\" value \"" + silent.url("http") + "\": no answer within 1 seconds"},
        // a thread-backed engine stuck in its client library's connect does not hold the start-up
        {"a download cache on a server that never answers, its password not shown",
         {"--download-cache=" + silent.url("postgresql", "/cache", "user:secret@"), "--storage-timeout=1",
          "--rabbitmq-address=" + untouched.url("amqp")},
         "Error with \"download-cache\" value \"" + silent.url("postgresql", "/cache", "user@") +
             "\": no answer within 1 seconds"},
    };
    for (const Case &row : cases)
    {
        Program program(options(row.extra));
        EXPECT_EQ(program.wait(), 255) << row.shows << "\n" << program.err();
        EXPECT_EQ(failure(program.err()), row.text) << row.shows;
        EXPECT_FALSE(exists(lock())) << row.shows;
    }
    EXPECT_FALSE(untouched.reached()) << "a broker connection came before the store test";
}

TEST_F(Main, ASettingsDatabaseThatCannotBeOpenedIsNamedWithItsEngineAndAddress)
{
    // nothing listens on 127.0.113.1:9; the broker is a listener that no failing start may reach
    Silent untouched(10133);
    const std::string broker = "--rabbitmq-address=" + untouched.url("amqp");
    const std::string missing = dir.path("missing/s.sqlite");
    Fixtures::writeFile(dir.path("plain"), "a file, no directory");
    const std::string under = dir.path("plain/s.sqlite");
    struct Case
    {
        const char *shows;
        std::vector<std::string> arguments;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"MariaDB", options({"--database=mysql://kestrom:secret-113@127.0.113.1:9/kestrom", broker}),
         "The settings database (MySQL/MariaDB at 127.0.113.1:9) cannot be opened: "},
        {"MariaDB without the tables' check",
         options({"--database=mysql://kestrom:secret-113@127.0.113.1:9/kestrom", "--database-validate=no", broker}),
         "The settings database (MySQL/MariaDB at 127.0.113.1:9) cannot be opened: "},
        {"PostgreSQL", options({"--database=postgresql://kestrom:secret-113@127.0.113.1:9/kestrom", broker}),
         "The settings database (PostgreSQL at 127.0.113.1:9) cannot be opened: "},
        {"SQLite in a directory that does not exist", options({"--database=sqlite://" + missing, broker}),
         "The settings database (SQLite file " + missing + ") cannot be opened: No such file or directory (" + missing +
             ")"},
        {"SQLite below a plain file, without the tables' check",
         options({"--database=sqlite://" + under, "--database-validate=no", broker}),
         "The settings database (SQLite file " + under + ") cannot be opened: unable to open database file (" + under +
             ")"},
        {"a repair of the tables",
         {"--ignore-global-config", "--database=mysql://kestrom:secret-113@127.0.113.1:9/kestrom", "--repair-database"},
         "The settings database (MySQL/MariaDB at 127.0.113.1:9) cannot be opened: "},
    };
    for (const Case &row : cases)
    {
        Program program(row.arguments);
        EXPECT_EQ(program.wait(), 255) << row.shows << "\n" << program.err();
        const std::string text = failure(program.err());
        EXPECT_EQ(text.substr(0, row.text.size()), row.text) << row.shows;
        // the servers' client libraries word their texts by version: only that one follows is certain
        if (row.text.back() == ' ')
            EXPECT_GT(text.size(), row.text.size()) << row.shows << ": " << text;
        else
            EXPECT_EQ(text, row.text) << row.shows;
        EXPECT_EQ(program.err().find("secret-113"), std::string::npos) << row.shows << ": " << program.err();
        EXPECT_FALSE(exists(lock())) << row.shows;
    }
    EXPECT_FALSE(exists(missing));
    EXPECT_FALSE(untouched.reached()) << "a broker connection came after a settings database that cannot be opened";
}

TEST_F(Main, ABadOptionPrintsItsTextAndTheUsage)
{
    Program program(options({"--no-such-option"}));
    EXPECT_EQ(program.wait(), 255);
    EXPECT_EQ(program.err().rfind("\nUnrecognized option\n", 0), 0u) << program.err();
    EXPECT_NE(program.err().find("Usage: kestrom"), std::string::npos) << program.err();
    EXPECT_EQ(program.err().substr(program.err().size() - 2), "\n\n");
    EXPECT_EQ(program.out(), "");
}

TEST_F(Main, ADatabaseThatCannotBeFixedIsReportedWithTheRepairAdvice)
{
    // a view in the place of a table of the schema: neither creating nor fixing tables can change it
    Program tables(options({"--rabbitmq-address=" + std::string(closedBroker)}, "broken.sqlite"));
    EXPECT_EQ(tables.wait(), 255);
    execute("broken.sqlite", "drop table pools");
    execute("broken.sqlite", "create view pools as select 1 as id");
    Program program(options({}, "broken.sqlite"));
    EXPECT_EQ(program.wait(), 255);
    EXPECT_EQ(failure(program.err()), "Database validation failed");
    const std::string &err = program.err();
    size_t at = 0;
    for (const char *line : {"The database structure is not compatible with Kestrom 5.16.2.",
                             "The following tables are missing, broken or do not have the right structure:", " - pools",
                             "To fix the database, start kestrom with the `--repair-database` flag, or set the",
                             "'database-validate: no' option in the config file to skip this test on startup.",
                             "Watch out: before you repair the database, it is better to make a backup of the",
                             "database to prevent data loss and to allow future downgrades."})
    {
        size_t found = err.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << err;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(err.find("No AMQP server"), std::string::npos) << "a later check ran";
}

TEST_F(Main, ARefusedDeclarationStopsTheStart)
{
    // The first start declares the queue one way and stops at the cluster check; the second asks for the same
    // queue the default way, which the broker refuses (406): without the priority that the first gave it, or
    // durable where the first made it not (the temporary exchange, which every case shares, stays durable).
    struct Case
    {
        std::string queue;
        std::vector<std::string> first;
        std::string refusal;
    };
    for (const Case &row : {Case{"outbox-406", {"--rabbitmq-maxpriority=5"}, "inequivalent arg 'x-max-priority'"},
                            Case{"outbox-transient",
                                 {"--rabbitmq-durable=false", "--temporary-durable=true"},
                                 "inequivalent arg 'durable'"}})
    {
        std::vector<std::string> queue = {"--rabbitmq-outbox=" + row.queue, "--delayed-declare=false"};
        std::vector<std::string> first = queue;
        first.insert(first.end(), row.first.begin(), row.first.end());
        first.push_back("--cluster-address=" + std::string(closedBroker));
        Program declaring(options(first));
        EXPECT_EQ(declaring.wait(), 255);
        EXPECT_EQ(failure(declaring.err()), "No AMQP server is accessible") << declaring.err();

        Program refused(options(queue));
        EXPECT_EQ(refused.wait(), 255);
        EXPECT_EQ(failure(refused.err()), "Failed to initialize one or more RabbitMQ queues") << refused.err();
        EXPECT_NE(refused.err().find("Unable to declare queue " + row.queue + ": PRECONDITION_FAILED - " + row.refusal),
                  std::string::npos)
            << refused.err();
    }
}

TEST_F(Main, TheKeyPairIsMadeOnceAndAStoredRowIsLeftAlone)
{
    // the pair stays stored although a later check fails
    std::vector<std::string> failing = {"--rabbitmq-address=" + std::string(closedBroker)};
    Program first(options(failing));
    EXPECT_EQ(first.wait(), 255);
    std::vector<std::string> rows = vapid();
    ASSERT_EQ(rows.size(), 1u);
    std::string publickey = rows[0].substr(0, rows[0].find('|'));
    std::string privatekey = rows[0].substr(publickey.size() + 1, rows[0].rfind('|') - publickey.size() - 1);
    std::string point = unbase64url(publickey);
    EXPECT_EQ(point.size(), 65u) << publickey;
    EXPECT_EQ(point[0], '\x04') << "not an uncompressed point";
    EXPECT_EQ(unbase64url(privatekey).size(), 32u) << "the private scalar";
    EXPECT_EQ(rows[0].substr(rows[0].rfind('|')), "|") << "the subject is empty";

    Program second(options(failing));
    EXPECT_EQ(second.wait(), 255);
    EXPECT_EQ(vapid(), rows);

    // a row with empty values counts as a pair as well; checkDatabase makes the tables first
    Program tables(options(failing, "own.sqlite"));
    EXPECT_EQ(tables.wait(), 255);
    execute("own.sqlite", "delete from vapid");
    execute("own.sqlite", "insert into vapid (public, private, subject) values ('', '', '')");
    Program kept(options(failing, "own.sqlite"));
    EXPECT_EQ(kept.wait(), 255);
    EXPECT_EQ(vapid("own.sqlite"), std::vector<std::string>{"||"});
}

TEST_F(Main, AServerRunsUntilSigtermAndTheAnsweringSecondBrokerIsUsedEverywhere)
{
    // a refused first address: any connection of the server that went there would fail and end the run
    Program program(options({"--rabbitmq-address=" + std::string(closedBroker) + "," + broker().url(false)}));
    EXPECT_EQ(awaitConsole(program.pid()), "HTTP/1.0 404 Not Found");
    EXPECT_TRUE(exists(lock()));
    // the console may answer before the consumer's subscription has reached the broker
    std::string consumers;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         consumers.find("outbox") == std::string::npos && std::chrono::steady_clock::now() < deadline;)
    {
        if (!consumers.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        consumers.clear();
        std::string command = Fixtures::RabbitMQ::script() + " ctl " + broker().dir + " list_consumers queue_name";
        FILE *pipe = popen(command.c_str(), "r");
        char buffer[256];
        while (pipe != nullptr && fgets(buffer, sizeof buffer, pipe) != nullptr)
            consumers += buffer;
        if (pipe != nullptr) pclose(pipe);
    }
    EXPECT_NE(consumers.find("outbox"), std::string::npos) << consumers;
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.err();
    EXPECT_FALSE(exists(lock()));
    // once by the broker check and once by the cluster check, which reads the same list; never by the server
    const std::string refused = "Connection error for amqp://guest@127.0.113.1:9/";
    size_t count = 0;
    for (size_t at = program.err().find(refused); at != std::string::npos; at = program.err().find(refused, at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << program.err();
}

TEST_F(Main, ADaemonStartReportsThePidAndRunsUntilSigterm)
{
    Program starting(options({"--daemon"}));
    EXPECT_EQ(starting.wait(), 0) << starting.err();
    const std::string prefix = "\nRunning in the background with pid ";
    ASSERT_EQ(starting.out().rfind(prefix, 0), 0u) << starting.out();
    pid_t server = pid_t(std::stol(starting.out().substr(prefix.size())));
    EXPECT_EQ(starting.out(), prefix + std::to_string(server) + "\n\n");
    EXPECT_EQ(awaitConsole(server), "HTTP/1.0 404 Not Found");
    kill(server, SIGTERM);
    int status = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t ended = 0;
    while (ended == 0 && std::chrono::steady_clock::now() < deadline)
    {
        ended = waitpid(server, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ended == 0) kill(server, SIGKILL), waitpid(server, &status, 0);
    ASSERT_EQ(ended, server) << "the server did not end, or did not become this process's child";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(exists(lock()));
}

/// A terminal's output as lines end in a file: without the carriage returns the terminal adds.
std::string plain(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

TEST_F(Main, AForegroundServerSaysWhereItIsAndShowsWarningsOnTheTerminalOfStandardError)
{
    const std::string log = dir.path("application.log");
    // the broker's login is never shown
    std::string login = broker().url(false);
    login.insert(login.find("//") + 2, "guest:guest@");
    Program program(options({"--application-log=" + log, "--rabbitmq-address=" + login, "--rabbitmq-failure=failed"}),
                    Program::errorOnTerminal);
    ASSERT_TRUE(program.await([&] { return program.out().find("\n\n", 1) != std::string::npos; }))
        << program.out() << plain(program.err());
    const std::string pid = std::to_string(program.pid());
    const std::string lines[] = {
        " is running with pid " + pid + "; Ctrl-C stops it.\n",
        "\n  SMTP:       127.0.113.2:10130\n",
        "\n  console:    http://127.0.113.3:10131/\n",
        "\n  broker:     amqp://guest@127.0.0.1:" + std::to_string(broker().port) + "/\n",
        "\n  records:    not persistent (rabbitmq-persistent): the broker loses what its queues hold when it stops\n",
        "\n  consuming:  \"outbox\" (message records to deliver)\n",
        "\n  publishing: delivered to (not published), failed to \"failed\", delivery status notifications to "
        "\"outbox\", mail received over SMTP to \"outbox\"\n",
        "\n  settings:   " + dir.path("s.sqlite") + " (SQLite)\n",
        "\n  config:     none, built-in defaults\n",
        "\n  logs:       application " + log + "\n",
        "\n              attempts " + dir.path("send.log") + " (records " + dir.path("send.bin") + ")\n",
        "\n              received " + dir.path("received.log") + " (records " + dir.path("received.bin") + ")\n",
    };
    for (const std::string &line : lines)
        EXPECT_NE(program.out().find(line), std::string::npos) << line << program.out();
    EXPECT_EQ(program.out().find("guest:"), std::string::npos) << program.out();

    // the start-up warning on the terminal, as the stream destinations write it; info entries only in the file
    ASSERT_TRUE(program.await([&] { return program.err().find("no console login is accepted") != std::string::npos; }))
        << plain(program.err());
    EXPECT_NE(plain(program.err()).find("[Warning]  ["), std::string::npos) << plain(program.err());
    ASSERT_TRUE(program.await([&] { return Fixtures::readFile(log).find("[Info]     [") != std::string::npos; }))
        << Fixtures::readFile(log);
    EXPECT_NE(Fixtures::readFile(log).find("no console login is accepted"), std::string::npos)
        << Fixtures::readFile(log);
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(), 0) << plain(program.err());
    EXPECT_EQ(program.err().find("[Info]"), std::string::npos) << plain(program.err());
}

TEST_F(Main, OnATerminalCtrlCEndsTheServerAndEveryEntryIsShownOnce)
{
    // a file of its own beside the terminal, which gets every entry as the standard output destination
    Program program(options({"--application-log=" + dir.path("application.log")}), Program::onTerminal);
    ASSERT_TRUE(program.await([&] { return program.err().find("; Ctrl-C stops it.") != std::string::npos; }))
        << plain(program.err());
    ASSERT_TRUE(program.await([&] { return program.err().find("[Info]     [") != std::string::npos; }))
        << plain(program.err());
    EXPECT_EQ(program.out(), "");
    const std::string warning = "no console login is accepted";
    const std::string shown = plain(program.err());
    EXPECT_NE(shown.find(warning), std::string::npos) << shown;
    EXPECT_EQ(shown.find(warning), shown.rfind(warning)) << shown;
    program.type("\x03");
    EXPECT_EQ(program.wait(), 0) << plain(program.err());
    EXPECT_FALSE(exists(lock()));
}

} // namespace

/*
 * The server process, each start in a child of its own (the main loop, the
 * user switch and the process's rights are changed for good there): what a
 * failed start leaves behind (never its lock file), what a waiting parent
 * learns, and a start that runs until SIGTERM.
 */
#include "application/daemon.h"
#include "application/server.h"
#include "application/user.h"
#include "config/helpers.h"
#include "database/lines.h"
#include "database/tables.h"
#include "fixtures/systemfiles.h"
#include "rabbitmq/check.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/topology/broker.h"

#include "application/helpers.h"

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using ApplicationTest::inChild;

namespace
{

// SMTP listens on 127.0.112.2, the console on 127.0.112.3; the name server 127.0.112.53 is silent.
const char *const smtpAddress = "127.0.112.2";
const char *const consoleAddress = "127.0.112.3";
const int smtpPort = 10112;
const int consolePort = 10113;

// The resolvers of a built application read the system's setup.
class SystemFiles : public ::testing::Environment
{
public:
    void SetUp() override { Fixtures::SystemFiles::install("nameserver 127.0.112.53\n", "127.0.0.1 localhost\n"); }
};
const auto *const systemFiles = ::testing::AddGlobalTestEnvironment(new SystemFiles);

/**
 * Root without the rights to change user and group ids, as a confined
 * service manager may start it; the lock file can still be given away. Only
 * for a process with one thread: the ids of all threads change together.
 */
void withoutSwitchRights()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) throw std::runtime_error("capget failed");
    for (int capability : {CAP_SETUID, CAP_SETGID})
    {
        data[capability / 32].effective &= ~(1u << (capability % 32));
        data[capability / 32].permitted &= ~(1u << (capability % 32));
    }
    if (syscall(SYS_capset, &header, data) != 0) throw std::runtime_error("capset failed");
}

/// The starting process's side of the report, kept readable after the server closed its pipe.
class Waiting : public Daemon::Parent
{
public:
    Waiting()
    {
        _pipe.open();
        _reader = dup(_pipe.readEnd());
    }
    ~Waiting() override { close(_reader); }

    /// The report, or "none" when the server sent nothing.
    std::string report() const
    {
        int32_t status = 0;
        return read(_reader, &status, sizeof status) == ssize_t(sizeof status) ? std::to_string(status) : "none";
    }

private:
    int _reader = -1;
};

bool exists(const std::string &path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

std::string contents(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Server : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // the lock's directory is open to the unprivileged users of some cases, as /tmp is
        chmod(build.dir().path("").c_str(), 01777);
        lock = build.dir().path("kestrom.pid");
    }

    /// A configuration with the lock file in the test's directory and the given options.
    std::unique_ptr<Config::File> config(std::vector<std::string> extra = {}) const
    {
        extra.push_back("--lock=" + lock);
        return build(extra);
    }

    /**
     * Options of a server that can be built: the shared broker with its
     * queues declared, the settings tables, listeners on this test's addresses.
     */
    std::vector<std::string> buildable()
    {
        auto options =
            ApplicationTest::serverOptions("127.0.112.53", smtpAddress, smtpPort, consoleAddress, consolePort);
        options.push_back("--server-id=7");
        options.push_back("--rabbitmq-address=" + RabbitMQTest::node().url(false));
        auto file = config(options);
        EXPECT_TRUE(Database::Tables(file->database()).create());
        // In a child: the broker client's resolver threads are joined by whoever touches the client next, and a
        // child forked later would wait for the copy of one that does not exist there.
        EXPECT_EQ(inChild(
                      [&]() -> std::string
                      {
                          RabbitMQ::Check check(file->rabbit().addresses(), true);
                          bool declared =
                              check.run(RabbitMQ::Initialize(file->rabbit(), file->delayed(), file->temporary()));
                          return declared ? "declared" : "not declared";
                      }),
                  "declared");
        return options;
    }

    /**
     * Runs server() in a child: with a waiting parent, what it returned, what
     * the parent heard and the critical lines; without one, what was thrown.
     * `before` prepares the child (as root, before `as` is taken).
     */
    std::string start(const std::vector<std::string> &extra, bool parent, const char *user = nullptr,
                      const std::function<void()> &before = {},
                      const std::function<void(Waiting &)> &running = {}) const
    {
        return inChild(
            [&]() -> std::string
            {
                if (before) before();
                if (user != nullptr) ApplicationTest::become(user);
                auto file = config(extra);
                std::unique_ptr<User> runas;
                if (!file->server().user().empty()) runas = std::make_unique<User>(file->server().user().c_str());
                if (!parent)
                {
                    int result = server(*file, runas.get(), nullptr);
                    return "returned " + std::to_string(result);
                }
                DatabaseTest::Lines lines;
                Waiting waiting;
                std::thread watcher;
                if (running) watcher = std::thread([&] { running(waiting); });
                int result = server(*file, runas.get(), &waiting);
                if (watcher.joinable()) watcher.join();
                std::string text = "returned " + std::to_string(result) + ", parent heard " + waiting.report();
                for (const std::string &line : lines.starting("", Norvander::Logging::critical))
                    text += " | " + line;
                return text;
            });
    }

    ConfigTest::Build build;
    std::string lock;
};

} // namespace

TEST_F(Server, ALiveProcessWithTheRecordedIdKeepsItsLockFile)
{
    const std::string recorded = std::to_string(getpid()) + "\n";
    std::ofstream(lock) << recorded;
    const std::string refused = "Already running with pid " + std::to_string(getpid());
    EXPECT_EQ(start({}, true), "returned -1, parent heard -1 |  | " + refused + " | ");
    EXPECT_EQ(start({}, false), "exception: " + refused);
    EXPECT_EQ(contents(lock), recorded) << "another server's lock file was changed";
}

TEST_F(Server, ALockFileThatCannotBeGivenAwayIsRemoved)
{
    // an unprivileged start for another user: the file is made, then its owner cannot change
    const std::string refused = "Failed to change ownership of " + lock + " to user daemon";
    EXPECT_EQ(start({"--user=daemon"}, true, "nobody"), "returned -1, parent heard -1 |  | " + refused + " | ");
    EXPECT_FALSE(exists(lock));
    EXPECT_EQ(start({"--user=daemon"}, false, "nobody"), "exception: " + refused);
    EXPECT_FALSE(exists(lock));
}

TEST_F(Server, AnApplicationThatCannotBeBuiltRemovesTheLockFile)
{
    // a settings database without its tables: the loader's first load fails
    std::string parented = start({}, true);
    EXPECT_EQ(parented.rfind("returned -1, parent heard -1 |  | ", 0), 0u) << parented;
    EXPECT_EQ(parented.substr(parented.size() - 3), " | ") << parented;
    EXPECT_FALSE(exists(lock));
    std::string thrown = start({}, false);
    EXPECT_EQ(thrown.rfind("exception: ", 0), 0u) << thrown;
    EXPECT_FALSE(exists(lock));
}

TEST_F(Server, AFailedUserSwitchTearsTheApplicationDownAndRemovesTheLockFile)
{
    std::vector<std::string> options = buildable();
    options.push_back("--user=nobody");
    const std::string refused = "Failed to change user ID";
    EXPECT_EQ(start(options, true, nullptr, withoutSwitchRights),
              "returned -1, parent heard -1 |  | " + refused + " | ");
    EXPECT_FALSE(exists(lock));
    EXPECT_EQ(start(options, false, nullptr, withoutSwitchRights), "exception: " + refused);
    EXPECT_FALSE(exists(lock));
}

TEST_F(Server, AConsoleAddressInUseFailsTheBuildAfterTheBrokerThreadsStarted)
{
    std::vector<std::string> options = buildable();
    auto hold = []
    {
        int taken = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(consolePort);
        inet_pton(AF_INET, consoleAddress, &where.sin_addr);
        if (taken < 0 || bind(taken, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || listen(taken, 1) != 0)
            throw std::runtime_error("cannot hold the console's address");
    };
    const std::string refused =
        "Port " + std::to_string(consolePort) + " for the internal webserver could not be opened";
    EXPECT_EQ(start(options, true, nullptr, hold), "returned -1, parent heard -1 |  | " + refused + " | ");
    EXPECT_FALSE(exists(lock));
    EXPECT_EQ(start(options, false, nullptr, hold), "exception: " + refused);
    EXPECT_FALSE(exists(lock));
}

TEST_F(Server, AStartReportsZeroRunsAsTheUserAndRemovesItsLockFileAtTheEnd)
{
    std::vector<std::string> options = buildable();
    options.push_back("--user=nobody");
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    auto running = [&](Waiting &waiting)
    {
        std::string report = waiting.report();
        struct stat status;
        bool owned = stat(lock.c_str(), &status) == 0 && status.st_uid == nobody->pw_uid;
        ApplicationTest::say("heard " + report + (owned ? ", lock of nobody" : ", lock not of nobody") + ", pid " +
                             (contents(lock) == std::to_string(getpid()) + "\n" ? "recorded" : "missing") +
                             (geteuid() == nobody->pw_uid ? ", runs as nobody" : ", runs as root") + "; ");
        kill(getpid(), SIGTERM);
    };
    std::string result = start(options, true, nullptr, {}, running);
    EXPECT_EQ(result, "heard 0, lock of nobody, pid recorded, runs as nobody; returned 0, parent heard none");
    EXPECT_FALSE(exists(lock));
}

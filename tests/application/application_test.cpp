// The application object over the private broker (tests/fixtures/rabbitmq, shared by the binary, and one of its own
// for the broker that dies), a SQLite settings database and a directory message store: when the outbox is consumed,
// what a settings snapshot changes, the ways the server ends, the teardown watchdog and the connection limits.
// SMTP listens on 127.0.110.1, the console on 127.0.110.2, in a network namespace of the binary's own; the name
// server 127.0.110.53 is silent.
#include "application/application.h"
#include "application/helpers.h"
#include "application/notifications.h"
#include "config/helpers.h"
#include "config/log.h"
#include "config/rabbit.h"
#include "database/lines.h"
#include "database/loader.h"
#include "database/snapshot.h"
#include "database/tables.h"
#include "database/updateflag.h"
#include "ferrolyn/io.h"
#include "fixtures/rununtil.h"
#include "fixtures/systemfiles.h"
#include "rabbitmq/check.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/topology/broker.h"
#include "sql/connection.h"
#include "sql/statement.h"
#include "status/pipes/smtpsession.h"
#include "status/root/root.h"
#include "threads/context.h"
#include "threads/function.h"

#include <arpa/inet.h>
#include <ev.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The cases read the broker through rabbitmqctl between runs of the main loop, several calls in a row: a call takes a
// second on a quiet machine and up to 20 on a busy one, and the loop stands still meanwhile, a minute and more. The
// broker closes a connection that missed two heartbeats, which the application's links on that loop would at any
// interval short of that: the node proposes none.
const bool patient = (Fixtures::RabbitMQ::sharedOptions.heartbeat = 0, true);

using Norvander::Logging::critical;
using Norvander::Logging::info;
using Norvander::Logging::warning;

const char *const smtpAddress = "127.0.110.1";
const int smtpPort = 10110;

/**
 * A network namespace of the binary's own, entered while it is still one thread: its fixed addresses and ports
 * (and the brokers it starts) are nobody else's, also while another run of these tests, from another checkout,
 * holds 127.0.110.2:10111 on the machine.
 */
const bool privateNetwork = [] { return unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0; }();

// The workers' and the notification context's resolvers read the system's setup: a silent name server.
class SystemFiles : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Fixtures::SystemFiles::install("nameserver 127.0.110.53\noptions timeout:1 attempts:1\n",
                                       "127.0.0.1 localhost\n");
    }
};
const auto *const systemFiles = ::testing::AddGlobalTestEnvironment(new SystemFiles);

/// The exchanges and queues of a server on the node.
void declare(const Config::File &config)
{
    RabbitMQ::Check check(config.rabbit().addresses(), true);
    ASSERT_TRUE(check.run(RabbitMQ::Initialize(config.rabbit(), config.delayed(), config.temporary())));
}

/// The configuration of one server on the broker at `url` (the shared node when empty), which is its cluster's
/// broker too; settings tables made.
class Server
{
public:
    explicit Server(const std::vector<std::string> &extra = {}, const std::string &url = "")
    {
        std::vector<std::string> arguments =
            ApplicationTest::serverOptions("127.0.110.53", smtpAddress, smtpPort, "127.0.110.2", 10111);
        for (auto &option : {std::string("--server-id=7"),
                             "--rabbitmq-address=" + (url.empty() ? RabbitMQTest::node().url(false) : url),
                             "--cluster-address=" + (url.empty() ? RabbitMQTest::node().url(false) : url),
                             "--storage-address=dir://" + build.dir().path("store")})
            arguments.push_back(option);
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        config = build(arguments);
        Database::Tables(config->database()).create();
        db = std::make_unique<Norvander::Sql::Connection>(config->database().dsn());
    }

    void exec(const std::string &text) { ASSERT_TRUE(Norvander::Sql::Statement(db.get(), text).execute()) << text; }

    /// A pause of this server; an empty target pauses every delivery.
    void pause(int id, const std::string &target)
    {
        exec("insert into paused (id, server, localip, target, tag, expire) values (" + std::to_string(id) +
             ", 7, '', '" + target + "', '', 0)");
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::unique_ptr<Norvander::Sql::Connection> db;
};

struct ev_loop *mainloop()
{
    return Norvander::Event::MainLoop::instance()->loop();
}

// generous: a settings load on a machine that runs every test binary at once has taken more than 20 seconds
bool until(const std::function<bool()> &done, double seconds = 60)
{
    return Fixtures::runUntil(mainloop(), done, seconds);
}

/// The outbox consumers the broker has, as rabbitmqctl lists them.
size_t consumers(const Application &application)
{
    size_t count = 0;
    for (const auto &line : RabbitMQTest::ctl("list_consumers -q queue_name"))
        if (line == application.config().rabbit().outbox()) ++count;
    return count;
}

/// Polls rabbitmqctl (slow: about a second a call) until the outbox has `count` consumers.
bool consumers(const Application &application, size_t count)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        if (consumers(application) == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

/// "ready unacknowledged" of the outbox.
std::string outbox(const Application &application)
{
    for (const auto &line : RabbitMQTest::ctl("list_queues -q name messages_ready messages_unacknowledged"))
        if (line.rfind(application.config().rabbit().outbox() + "\t", 0) == 0)
        {
            std::string counts = line.substr(line.find('\t') + 1);
            counts[counts.find('\t')] = ' ';
            return counts;
        }
    return "none";
}

/// Waits for the outbox counts, bounded.
bool outbox(const Application &application, const std::string &counts)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        if (outbox(application) == counts) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

/// The messages of the parking queues whose names start with `prefix`.
size_t parked(const std::string &prefix)
{
    size_t count = 0;
    for (const auto &[name, messages] : RabbitMQTest::ready(prefix))
        count += messages;
    return count;
}

/// Runs the application as the server does, with the loop on the thread "main"; a loop still running after 60
/// seconds is broken off and the test fails.
bool run(Application &application)
{
    struct Guard
    {
        ev_timer timer;
        bool fired = false;
    } guard;
    ev_timer_init(
        &guard.timer,
        [](struct ev_loop *loop, ev_timer *timer, int)
        {
            static_cast<Guard *>(timer->data)->fired = true;
            ev_break(loop, EVBREAK_ONE);
        },
        60., 0.);
    guard.timer.data = &guard;
    ev_now_update(mainloop());
    ev_timer_start(mainloop(), &guard.timer);
    // the guard must not keep a loop alive that would end by itself
    ev_unref(mainloop());
    bool result = application.run(true);
    ev_ref(mainloop());
    ev_timer_stop(mainloop(), &guard.timer);
    EXPECT_FALSE(guard.fired) << "the main loop did not end";
    return result;
}

/// A connection to the SMTP workers, reading the greeting within a bound.
class Smtp
{
public:
    Smtp()
    {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(smtpPort);
        inet_pton(AF_INET, smtpAddress, &address.sin_addr);
        _connected = connect(_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    Smtp(const Smtp &) = delete;
    Smtp &operator=(const Smtp &) = delete;
    ~Smtp() { close(_fd); }

    /// The first line the server sent within `seconds`, or "".
    std::string greeting(double seconds)
    {
        if (!_connected) return "";
        pollfd fd{_fd, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(seconds * 1000)) != 1) return "";
        char buffer[512];
        ssize_t got = read(_fd, buffer, sizeof buffer);
        if (got <= 0) return "";
        std::string text(buffer, size_t(got));
        return text.substr(0, text.find("\r\n"));
    }

private:
    int _fd;
    bool _connected = false;
};

/// Whether a job handed to the (one) worker now has run: what was handed to it before has been done.
bool drained(Application &application)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    application.workers()->context(0)->transfer(new Threads::Function([done] { done->store(true); }));
    for (int attempt = 0; attempt < 400 && !done->load(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return done->load();
}

class ApplicationObject : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(privateNetwork) << "no private network namespace (these tests need root)";
        Server server;
        declare(*server.config);
    }

    void TearDown() override
    {
        // a test that did not run the loop to its end tears down as a broken-off server does
        application.reset();
    }

    /// The settings of a server with these options, rows added by `rows`, and the application built over them.
    void build(const std::vector<std::string> &options = {}, const std::function<void(Server &)> &rows = {},
               const std::string &url = "")
    {
        application.reset();
        server = std::make_unique<Server>(options, url);
        if (url != "") declare(*server->config);
        if (rows) rows(*server);
        application = std::make_unique<Application>(*server->config, nullptr);
    }

    /// The sending MTAs of the machine's addresses have had their lookups, and the cluster link is bound. The link
    /// sets itself up on the main loop, and the broker closes a connection whose handshake is not done within ten
    /// seconds, which a case that then polls rabbitmqctl (up to 20 s a call on a busy machine, the loop standing
    /// meanwhile) would overrun: the link would give up, and the application with it.
    bool loaded()
    {
        return until(
            [&]
            {
                return (application->paused() & Paused::loading) == 0 &&
                       !lines.starting("[Cluster] Connection re-established", info).empty();
            });
    }

    DatabaseTest::Lines lines;
    // the settings outlive the application built over them
    std::unique_ptr<Server> server;
    std::unique_ptr<Application> application;
};

TEST_F(ApplicationObject, TheOutboxIsConsumedOnlyWhileNothingPausesDelivery)
{
    // held.test needs no lookup, and its messages wait in memory while it is paused
    build({},
          [](Server &server)
          {
              server.exec("insert into dns (id, hostname, ip) values (1, 'held.test', '127.0.110.20')");
              server.pause(1, "held.test");
          });
    ASSERT_TRUE(loaded());
    EXPECT_EQ(application->paused(), 0);
    EXPECT_EQ(application->rabbit()->state(), RabbitMQ::Connection::consuming);
    ASSERT_TRUE(consumers(*application, 1));

    // a message for a paused domain is held in memory, unacknowledged
    RabbitMQTest::Client client(RabbitMQTest::node().url(false));
    client.publish(application->config().rabbit().exchange(), application->config().rabbit().outbox(),
                   R"({"envelope":"s@sender.test","recipient":"r@held.test","mime":"Subject: held\r\n\r\nbody\r\n"})");
    // the client sends on its own loop, which runs while it waits (for nothing: it consumes no queue)
    client.next(0.5);
    ASSERT_TRUE(until([&] { return application->root()->consumed().total() == 1; }))
        << outbox(*application) << testing::PrintToString(lines.all());
    EXPECT_TRUE(outbox(*application, "0 1"));

    // a stored pause of everything: no consumer, and the held message is let go (to its domain's parking queue)
    server->pause(2, "");
    lines.clear();
    application->loader()->reload(Database::UpdateFlag(Database::UpdateFlag::pauses));
    // at least once: a reload that the saver's writes announce to the cluster may come back meanwhile
    // a load that ran already is installed first: the one that reads the pause follows
    ASSERT_TRUE(until(
        [&]
        {
            return !lines.starting("[Database] Snapshot installed", info).empty() &&
                   application->paused() == Paused::everything;
        }))
        << testing::PrintToString(lines.all());
    const auto installs = lines.starting("[Database] Snapshot install", info);
    ASSERT_GE(installs.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(installs.begin(), installs.begin() + 2),
              (std::vector<std::string>{"[Database] Snapshot installing", "[Database] Snapshot installed"}));
    EXPECT_EQ(application->paused(), Paused::everything);
    EXPECT_EQ(application->rabbit()->state(), RabbitMQ::Connection::paused);
    EXPECT_TRUE(consumers(*application, 0));
    EXPECT_TRUE(outbox(*application, "0 0")) << outbox(*application);
    EXPECT_EQ(parked("to:held.test"), 1u);

    // every component holds the new snapshot
    const auto snapshot = application->loader()->snapshot();
    EXPECT_EQ(application->root()->snapshot(), snapshot);
    EXPECT_EQ(application->webserver()->snapshot(), snapshot);
    EXPECT_EQ(application->notifications()->settings(), snapshot->notifications());

    // a second reason changes no consumer; clearing it leaves the first
    application->pause(Paused::loading);
    EXPECT_EQ(application->paused(), Paused::everything | Paused::loading);
    application->resume(Paused::loading);
    EXPECT_EQ(application->paused(), Paused::everything);
    EXPECT_EQ(application->rabbit()->state(), RabbitMQ::Connection::paused);

    // a snapshot without it resumes
    server->exec("delete from paused where id = 2");
    lines.clear();
    application->loader()->reload(Database::UpdateFlag(Database::UpdateFlag::pauses));
    ASSERT_TRUE(until([&] { return application->paused() == 0; })) << testing::PrintToString(lines.all());
    EXPECT_EQ(application->rabbit()->state(), RabbitMQ::Connection::consuming);
    EXPECT_TRUE(consumers(*application, 1));

    // once stopping, nothing resumes
    application->stop();
    application->pause(Paused::loading);
    application->resume(Paused::loading);
    EXPECT_EQ(application->rabbit()->state(), RabbitMQ::Connection::stopped);
    EXPECT_FALSE(run(*application));
}

TEST_F(ApplicationObject, AStoredPauseHoldsTheConsumersFromTheStart)
{
    build({}, [](Server &server) { server.pause(1, ""); });
    EXPECT_EQ(application->paused() & Paused::everything, Paused::everything);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(application->paused(), Paused::everything);
    EXPECT_EQ(application->rabbit()->state(), RabbitMQ::Connection::paused);
    EXPECT_TRUE(consumers(*application, 0));
    application->stop();
    EXPECT_FALSE(run(*application));
}

TEST_F(ApplicationObject, TheRecordFilesTraceTheirFailuresBesideTheAttemptRecords)
{
    Ferrolyn::setErrorFile("/tmp/glusterfs-errors.txt");
    build();
    const std::string records = application->config().rabbit().log().binary();
    EXPECT_EQ(Ferrolyn::errorFile(), records.substr(0, records.rfind('/') + 1) + "glusterfs-errors.txt");
    application->stop();
    EXPECT_FALSE(run(*application));
}

TEST_F(ApplicationObject, RunTakesInTheSpoolDirectory)
{
    ConfigTest::Build files;
    const std::string spool = files.dir().path("spool");
    std::filesystem::create_directory(spool);
    // an inbox of its own: the outbox, the default, may meanwhile get back what earlier cases left in delayed queues
    build({"--spool-directory=" + spool, "--spool-delay=0", "--rabbitmq-inbox=spooled"});
    ASSERT_TRUE(loaded());
    declare(application->config());
    const std::string inbox = application->config().rabbit().inbox();
    ASSERT_EQ(RabbitMQTest::node().ctl("purge_queue " + inbox), 0);
    {
        std::ofstream(spool + "/message")
            << "From: s@sender.test\r\nTo: r@local.test\r\nSubject: spooled\r\n\r\nbody\r\n";
    }
    // once the file is taken (and removed), the server stops
    struct Watch
    {
        ev_timer timer;
        std::string path;
        Application *application;
    } watch{{}, spool + "/message", application.get()};
    ev_timer_init(
        &watch.timer,
        [](struct ev_loop *loop, ev_timer *timer, int)
        {
            auto *watch = static_cast<Watch *>(timer->data);
            if (std::filesystem::exists(watch->path)) return;
            ev_timer_stop(loop, timer);
            watch->application->stop();
        },
        0.05, 0.05);
    watch.timer.data = &watch;
    ev_timer_start(mainloop(), &watch.timer);
    EXPECT_FALSE(run(*application)) << testing::PrintToString(lines.all());
    ev_timer_stop(mainloop(), &watch.timer);
    EXPECT_FALSE(std::filesystem::exists(watch.path));
    size_t published = 0;
    for (const auto &line : RabbitMQTest::ctl("list_queues -q name messages"))
        if (line == inbox + "\t1") ++published;
    EXPECT_EQ(published, 1u) << "one record for its one recipient";
}

struct End
{
    const char *shows;
    std::vector<std::string> options;
    bool signal;
    /// The start of the critical line, "" for none.
    const char *line;
    bool failed;
};

TEST_F(ApplicationObject, TheServerEnds)
{
    const End ends[] = {
        {"SIGTERM", {}, true, "", false},
        {"message store error", {"--storage-address=dir:///proc/kestrom-store"}, false, "Message store error: ", true},
        {"download cache error",
         {"--download-cache=dir:///proc/kestrom-download-cache"},
         false,
         "Download cache error: cannot make directory /proc/kestrom-download-cache",
         true},
        // never open: the broker's close ends the loop, as the cluster has nothing to close
        {"cluster error",
         {"--cluster-address=amqp://127.0.0.1:" + std::to_string(RabbitMQTest::closedPort()) + "/"},
         false,
         "[Cluster] Connection error: ",
         true},
    };
    for (const auto &end : ends)
    {
        SCOPED_TRACE(end.shows);
        lines.clear();
        build(end.options);
        if (end.signal) kill(getpid(), SIGTERM);
        EXPECT_EQ(run(*application), end.failed);
        auto logged = lines.starting(end.line, critical);
        if (*end.line != '\0')
        {
            EXPECT_FALSE(logged.empty());
        }
        else
        {
            EXPECT_EQ(lines.starting("", critical), std::vector<std::string>());
        }
        if (end.signal)
        {
            EXPECT_EQ(lines.starting("SIGTERM signal caught", info).size(), 1u);
        }
        EXPECT_EQ(application->rabbit()->state(), RabbitMQ::Connection::stopped) << "an orderly stop";
        application.reset();
    }
}

TEST_F(ApplicationObject, ABrokerErrorEndsTheLoopAtOnce)
{
    auto broker = std::make_unique<Fixtures::RabbitMQ>();
    ASSERT_EQ(broker->error, "");
    build({}, {}, broker->url(false));
    ASSERT_TRUE(loaded());
    broker.reset();
    EXPECT_TRUE(run(*application));
    EXPECT_EQ(lines.starting("RabbitMQ error: ", critical).size(), 1u);
    EXPECT_NE(application->rabbit()->state(), RabbitMQ::Connection::stopped) << "no orderly stop";
    EXPECT_TRUE(application->webserver()->running()) << "torn down by the destructor only";
}

TEST_F(ApplicationObject, ItsDeliveryStateOpensRealSmtpSessions)
{
    build();
    EXPECT_NE(::Smtp::Session::factory(), nullptr) << "pipes would fail every connection as refused";
}

TEST_F(ApplicationObject, TheConnectionLimits)
{
    build({"--smtp-connections-in=10", "--smtp-connections-out=1", "--smtp-range=127.0.0.0/8"});
    ASSERT_TRUE(loaded());

    // the outgoing limit alone: the workers go on accepting
    application->connections()->outgoing(1);
    EXPECT_EQ(lines.starting("Maximum number of SMTP connections", warning),
              std::vector<std::string>{"Maximum number of SMTP connections reached (0 incoming, 1 outgoing). No "
                                       "longer accepting new connections."});
    ASSERT_TRUE(drained(*application));
    Smtp outgoing;
    ASSERT_EQ(outgoing.greeting(10).substr(0, 4), "220 ");

    // the incoming limit (the session above is one of them): they stop accepting until there is room
    application->connections()->incoming(9);
    EXPECT_EQ(lines.starting("Maximum number of SMTP connections", warning).back(),
              "Maximum number of SMTP connections reached (10 incoming, 1 outgoing). No longer accepting new "
              "connections.");
    ASSERT_TRUE(drained(*application));
    Smtp incoming;
    EXPECT_EQ(incoming.greeting(0.5), "");
    application->connections()->incoming(-9);
    ASSERT_TRUE(until([&] { return !lines.starting("Resume accepting SMTP connections", info).empty(); }));
    EXPECT_EQ(incoming.greeting(10).substr(0, 4), "220 ");

    application->connections()->outgoing(-1);
    application->stop();
    EXPECT_FALSE(run(*application));
}

} // namespace

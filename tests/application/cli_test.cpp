// The command-line actions in-process (their output captured) and in children, against the private broker
// (tests/fixtures/rabbitmq) and SQLite settings databases; the listing of local addresses in private network
// namespaces (127.0.114.10-11 on their lo). Beside a server that runs in a child: SMTP on 127.0.114.1, the console
// on 127.0.114.2, a silent name server 127.0.114.53 in a private resolv.conf.
#include "application/cli.h"
#include "application/server.h"
#include "application/sqlitefiles.h"
#include "config/helpers.h"
#include "database/lines.h"
#include "database/tables.h"
#include "database/updateflag.h"
#include "fixtures/systemfiles.h"
#include "rabbitmq/check.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/topology/broker.h"
#include "sql/connection.h"
#include "sql/dsn.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include "application/helpers.h"
#include "application/network.h"

#include <pwd.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using ApplicationTest::inChild;
using ApplicationTest::ip;
using Norvander::Logging::critical;

namespace
{

const char *const smtpAddress = "127.0.114.1";
const char *const consoleAddress = "127.0.114.2";
const char *const consoleUrl = "https://console.kestrom.test/";

// The server's resolvers read the system's setup: a silent name server.
class SystemFiles : public ::testing::Environment
{
public:
    void SetUp() override { Fixtures::SystemFiles::install("nameserver 127.0.114.53\n", "127.0.0.1 localhost\n"); }
};
const auto *const systemFiles = ::testing::AddGlobalTestEnvironment(new SystemFiles);

/// What one action did: its exit status (or "exception: <text>") and its standard output and error.
struct Outcome
{
    std::string status;
    std::string out;
    std::string err;
};

std::ostream &operator<<(std::ostream &stream, const Outcome &outcome)
{
    return stream << outcome.status << " out [" << outcome.out << "] err [" << outcome.err << "]";
}

/// Runs cli() on the configuration with standard output and error captured.
Outcome action(Config::File &config)
{
    std::ostringstream out, err;
    std::streambuf *savedOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf *savedErr = std::cerr.rdbuf(err.rdbuf());
    Outcome outcome;
    try
    {
        outcome.status = std::to_string(cli("kestrom", config));
    }
    catch (const std::exception &error)
    {
        outcome.status = std::string("exception: ") + error.what();
    }
    std::cout.rdbuf(savedOut);
    std::cerr.rdbuf(savedErr);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

std::string closedBroker()
{
    return "amqp://guest:guest@127.0.0.1:" + std::to_string(RabbitMQTest::closedPort()) + "/";
}

struct stat status(const std::string &path)
{
    struct stat result
    {
    };
    if (lstat(path.c_str(), &result) != 0) result.st_uid = result.st_gid = ~0u;
    return result;
}

class Actions : public ::testing::Test
{
protected:
    /// Runs the action with the test's configuration and these options.
    Outcome run(const std::vector<std::string> &options)
    {
        auto config = build(options);
        return action(*config);
    }

    /// A statement on the test's settings database.
    void exec(const std::string &text)
    {
        Norvander::Sql::Connection db(build()->database().dsn());
        ASSERT_TRUE(Norvander::Sql::Statement(&db, text).execute()) << text;
    }

    /// The single field of a query on the test's settings database.
    std::string one(const std::string &text)
    {
        Norvander::Sql::Connection db(build()->database().dsn());
        Norvander::Sql::Rows rows(&db, text);
        return rows.empty() ? "<no row>" : (*rows.begin())[0].str();
    }

    std::string file() const { return build.dir().path("s.sqlite"); }

    ConfigTest::Build build;
};

TEST_F(Actions, OneActionAtATime)
{
    const std::vector<std::vector<std::string>> refused = {
        {"--version", "--repair-database"},
        {"--list-ips", "--extract-recipients"},
        {"--notify-cluster", "--purge-database"},
        {"--list-cluster", "--version", "--list-ips"},
    };
    for (const auto &flags : refused)
    {
        SCOPED_TRACE(flags[0] + " " + flags[1]);
        EXPECT_EQ(run(flags).status, "exception: Kestrom is not configured to run more than one cli command at a time");
    }
    EXPECT_EQ(status(file()).st_uid, ~0u) << "the repair was not begun: no database was opened";
}

TEST_F(Actions, TheVersion)
{
    // recipients select the submission only when no action is given; the daemon flag is the server's
    for (const auto &extra :
         std::vector<std::vector<std::string>>{{}, {"someone@example.com", "other@example.com"}, {"--daemon"}})
    {
        std::vector<std::string> options = {"--version"};
        options.insert(options.end(), extra.begin(), extra.end());
        Outcome outcome = run(options);
        EXPECT_EQ(outcome.status, "0") << outcome;
        EXPECT_EQ(outcome.out, "Kestrom 5.16.2\n");
        EXPECT_EQ(outcome.err, "");
    }
}

TEST_F(Actions, TheLocalAddressesWithoutLoopback)
{
    std::string listed = inChild(
        [&]() -> std::string
        {
            ApplicationTest::privateNetwork();
            std::string result = "[" + run({"--list-ips"}).out + "] ";
            ip({"addr", "add", "127.0.114.11/24", "dev", "lo"});
            ip({"addr", "add", "127.0.114.10/24", "dev", "lo"});
            Outcome outcome = run({"--list-ips"});
            result += outcome.status + " [" + outcome.out + "] ";
            ApplicationTest::Unreadable unreadable;
            return result + run({"--list-ips"}).status;
        });
    EXPECT_EQ(listed, "[] 0 [127.0.114.10\n127.0.114.11\n] "
                      "exception: Could not read the addresses of the network interfaces")
        << "127.0.0.1 and ::1 are left out, other loopback addresses stay; a failed read is no empty list";
}

TEST_F(Actions, RepairSaysWhatBecameOfTheTables)
{
    Outcome repaired = run({"--repair-database"});
    EXPECT_EQ(repaired.status, "0") << repaired;
    EXPECT_EQ(repaired.out, "The database structure has successfully been upgraded. It is now compatible with "
                            "Kestrom 5.16.2.\n");
    EXPECT_TRUE(Database::Tables(build()->database()).validate()) << "the missing tables were made";

    // a view in the place of a table: neither altered nor replaced
    exec("drop table pools");
    exec("create view pools as select 1 as id");
    Outcome failed = run({"--repair-database"});
    EXPECT_EQ(failed.status, "-1") << failed;
    EXPECT_EQ(failed.out, "\nFailed to upgrade database structure. The following tables could not be fixed:\n\n"
                          " - pools\n\n");
}

TEST_F(Actions, AnUnreachableCluster)
{
    ASSERT_TRUE(Database::Tables(build()->database()).create());
    exec("insert into pools (name, description) values ('gone', '')");
    const std::string cluster = "--cluster-address=" + closedBroker();
    EXPECT_EQ(run({"--purge-database", cluster}).status, "exception: Could not connect to cluster");
    EXPECT_EQ(one("select count(*) from pools"), "0") << "purged all the same";
    EXPECT_TRUE(Database::Tables(build()->database()).validate());
    EXPECT_EQ(run({"--notify-cluster", cluster}).status, "exception: Could not connect to cluster");
    Outcome listed = run({"--list-cluster", cluster});
    EXPECT_EQ(listed.status, "0") << "the listing reports and goes on";
    EXPECT_EQ(listed.out, "");
    EXPECT_NE(listed.err, "");
}

TEST_F(Actions, NoBrokerOfSeveralForASubmission)
{
    Outcome outcome = run({"someone@example.com", "--rabbitmq-address=" + closedBroker() + "," + closedBroker()});
    EXPECT_EQ(outcome.status, "exception: No AMQP server is accessible") << outcome;
}

TEST_F(Actions, ASubmissionGoesToTheFirstBrokerThatAnswers)
{
    const std::string url = RabbitMQTest::node().url(false);
    const std::vector<std::string> options = {"--rabbitmq-address=" + closedBroker() + "," + url,
                                              "--rabbitmq-inbox=cli-test-inbox", "someone@example.com"};
    // in children: the submission reads standard input on the main loop
    ASSERT_EQ(inChild(
                  [&]() -> std::string
                  {
                      auto config = build(options);
                      RabbitMQ::Check check(config->rabbit().addresses(), true);
                      return check.run(RabbitMQ::Initialize(config->rabbit(), config->delayed(), config->temporary()))
                                 ? "declared"
                                 : "not declared";
                  }),
              "declared");
    EXPECT_EQ(inChild(
                  [&]() -> std::string
                  {
                      int input[2];
                      if (pipe(input) != 0 || dup2(input[0], STDIN_FILENO) < 0) return "no input";
                      const std::string message = "Subject: through the second\r\n\r\nbody\r\n.\r\n";
                      if (write(input[1], message.data(), message.size()) != ssize_t(message.size()))
                          return "not written";
                      close(input[1]);
                      close(input[0]);
                      return run(options).status;
                  }),
              "0");
    RabbitMQTest::Client client(url);
    client.consume("cli-test-inbox");
    auto record = client.next(10);
    ASSERT_TRUE(record.has_value()) << "nothing reached the inbox of the broker that answered";
    EXPECT_NE(record->find("someone@example.com"), std::string::npos) << *record;
}

/// The lines of "[Loader] Reloading" with every group, as the application log writes them.
class Reloads : public Norvander::Logging::Listener
{
public:
    Reloads() : Listener(Global::log)
    {
        std::ostringstream all;
        all << "[Loader] Reloading " << Database::UpdateFlag(Database::UpdateFlag::all);
        _line = all.str();
        add();
    }
    ~Reloads() override { remove(); }

    void write(const Norvander::Logging::priority &, const std::string &text) override
    {
        std::lock_guard lock(_mutex);
        if (text == _line) ++_count;
        _changed.notify_all();
    }

    /// Whether `count` reloads came within the time.
    bool wait(size_t count, double seconds)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return _count >= count || _cancelled; }) &&
               _count >= count;
    }

    void cancel()
    {
        std::lock_guard lock(_mutex);
        _cancelled = true;
        _changed.notify_all();
    }

private:
    std::string _line;
    std::mutex _mutex;
    std::condition_variable _changed;
    size_t _count = 0;
    bool _cancelled = false;
};

/**
 * A server in a child process, on the private broker, in the cluster of the
 * exchange. The child ends itself once it has heard two reloads of every
 * group, or after 25 seconds; finish() tells what it heard.
 */
class RunningServer
{
public:
    RunningServer(const ConfigTest::Build &build, const std::vector<std::string> &options)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        _pid = fork();
        if (_pid == 0)
        {
            close(fds[0]);
            ApplicationTest::channel() = fds[1];
            alarm(30);
            ApplicationTest::say(child(build, options));
            _exit(0);
        }
        close(fds[1]);
        _reader = fds[0];
    }

    ~RunningServer()
    {
        if (_pid > 0) finish();
    }

    std::string finish()
    {
        std::string result;
        char buffer[4096];
        for (ssize_t got; (got = read(_reader, buffer, sizeof buffer)) > 0;)
            result.append(buffer, size_t(got));
        close(_reader);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = 0;
        if (WIFSIGNALED(status)) result += " [signal " + std::to_string(WTERMSIG(status)) + "]";
        return result;
    }

private:
    static std::string child(const ConfigTest::Build &build, const std::vector<std::string> &options)
    {
        Reloads reloads;
        std::thread watcher(
            [&]
            {
                ApplicationTest::say(reloads.wait(2, 25) ? "reloaded twice; " : "not reloaded twice; ");
                kill(getpid(), SIGTERM);
            });
        std::string result;
        try
        {
            auto config = build(options);
            result = "server returned " + std::to_string(server(*config, nullptr, nullptr));
        }
        catch (const std::exception &error)
        {
            result = std::string("server threw: ") + error.what();
            reloads.cancel();
        }
        watcher.join();
        return result;
    }

    pid_t _pid = 0;
    int _reader = -1;
};

TEST_F(Actions, ListAndNotifyBesideARunningServer)
{
    const std::string url = RabbitMQTest::node().url(false);
    const std::vector<std::string> cluster = {"--cluster-address=" + url, "--cluster-exchange=cli-test-cluster"};

    ConfigTest::Build serverBuild;
    std::vector<std::string> options = {"--server-id=7",
                                        "--lock=" + serverBuild.dir().path("kestrom.pid"),
                                        "--rabbitmq-address=" + url,
                                        "--rabbitmq-consumers=1",
                                        "--database-ttl=3600",
                                        "--dns-nameserver=127.0.114.53",
                                        "--dns-timeout=0.2",
                                        "--dns-attempts=1",
                                        "--smtp-ip=" + std::string(smtpAddress),
                                        "--smtp-port=10114",
                                        "--smtp-secure-port=",
                                        "--smtp-threads=1",
                                        "--www-ip=" + std::string(consoleAddress),
                                        "--www-port=10115",
                                        "--www-dir=",
                                        "--www-url=" + std::string(consoleUrl)};
    options.insert(options.end(), cluster.begin(), cluster.end());
    auto config = serverBuild(options);
    ASSERT_TRUE(Database::Tables(config->database()).create());
    ASSERT_EQ(inChild(
                  [&]() -> std::string
                  {
                      RabbitMQ::Check check(config->rabbit().addresses(), true);
                      return check.run(RabbitMQ::Initialize(config->rabbit(), config->delayed(), config->temporary()))
                                 ? "declared"
                                 : "not declared";
                  }),
              "declared");

    RunningServer running(serverBuild, options);
    // the server answers once its link is bound to the exchange
    std::vector<std::string> listing = cluster;
    listing.insert(listing.end(), {"--list-cluster", "--cluster-timeout=1"});
    Outcome listed;
    for (int attempt = 0; attempt < 20 && listed.out.empty(); ++attempt)
        listed = run(listing);
    EXPECT_EQ(listed.status, "0");
    EXPECT_EQ(listed.out, std::string(consoleUrl) + "\n");
    EXPECT_EQ(listed.err, "");

    std::vector<std::string> notify = cluster, purge = cluster;
    notify.push_back("--notify-cluster");
    purge.push_back("--purge-database");
    EXPECT_EQ(run(notify).status, "0");
    // the action's own database, not the server's: the server reloads what it has
    EXPECT_EQ(run(purge).status, "0");
    EXPECT_EQ(running.finish(), "reloaded twice; server returned 0");
}

/// The settings-database check of the start-up, with the application log's critical lines.
class CheckDatabase : public Actions
{
protected:
    /// What checkDatabase threw ("" for nothing) and the critical lines it logged.
    std::string check(const std::vector<std::string> &options, std::vector<std::string> *logged = nullptr)
    {
        auto config = build(options);
        DatabaseTest::Lines lines;
        std::string thrown;
        try
        {
            checkDatabase(config->database());
        }
        catch (const std::exception &error)
        {
            thrown = error.what();
        }
        if (logged) *logged = lines.starting("", critical);
        return thrown;
    }
};

TEST_F(CheckDatabase, SqliteFilesGoToTheUser)
{
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string journal = file() + "-journal";
    const std::string elsewhere = build.dir().path("elsewhere");
    struct Row
    {
        const char *shows;
        const char *user;
        /// Whether the two files are made (empty) before the check.
        bool made;
        uid_t owner;
    };
    const Row rows[] = {
        {"no user: nothing changes", "", true, 0},
        {"an unknown user: nothing changes", "kestrom-no-such-user", true, 0},
        {"the user takes both", "nobody", true, nobody->pw_uid},
        {"files that do not exist yet are no error", "nobody", false, ~0u},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.shows);
        unlink(file().c_str());
        unlink(journal.c_str());
        if (row.made)
        {
            std::ofstream{file()};
            std::ofstream{journal};
        }
        EXPECT_EQ(check({std::string("--user=") + row.user, "--database-validate=no"}), "");
        EXPECT_EQ(status(file()).st_uid, row.owner);
        EXPECT_EQ(status(journal).st_uid, row.owner);
        if (row.owner == nobody->pw_uid)
        {
            EXPECT_EQ(status(file()).st_gid, nobody->pw_gid);
        }
    }

    // The directory is the user's, so a name may be a link it planted: the link's target keeps its owner.
    unlink(journal.c_str());
    std::ofstream{elsewhere};
    ASSERT_EQ(symlink(elsewhere.c_str(), journal.c_str()), 0);
    EXPECT_EQ(check({"--user=nobody", "--database-validate=no"}), "");
    EXPECT_EQ(status(elsewhere).st_uid, 0u);

    // The check makes a missing database as root: it is the user's all the same, or the server could not write it.
    unlink(journal.c_str());
    unlink(file().c_str());
    EXPECT_EQ(check({"--user=nobody"}), "");
    EXPECT_EQ(status(file()).st_uid, nobody->pw_uid);
}

TEST_F(CheckDatabase, MissingTablesAreMadeAndBrokenOnesListed)
{
    EXPECT_EQ(check({"--database-validate=no"}), "");
    EXPECT_EQ(status(file()).st_uid, ~0u) << "not validated: the database was not even opened";

    std::vector<std::string> logged;
    EXPECT_EQ(check({}, &logged), "");
    EXPECT_EQ(logged, std::vector<std::string>());
    EXPECT_TRUE(Database::Tables(build()->database()).validate()) << "the missing tables were made";

    exec("drop table pools");
    exec("create view pools as select 1 as id");
    EXPECT_EQ(check({"--database-validate=no"}), "") << "not validated";
    EXPECT_EQ(check({}, &logged), "Database validation failed");
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "",
                          "The database structure is not compatible with Kestrom 5.16.2.",
                          "The following tables are missing, broken or do not have the right structure:",
                          "",
                          " - pools",
                          "",
                          "To fix the database, start kestrom with the `--repair-database` flag, or set the",
                          "'database-validate: no' option in the config file to skip this test on startup.",
                          "",
                          "Watch out: before you repair the database, it is better to make a backup of the",
                          "database to prevent data loss and to allow future downgrades.",
                      }));
}

TEST(SqliteFiles, NamesOfTheDatabaseAndItsJournal)
{
    Database::SqliteFiles files(Norvander::Sql::Dsn("sqlite:///var/lib/kestrom/settings.sqlite"));
    EXPECT_EQ(files.database(), "/var/lib/kestrom/settings.sqlite");
    EXPECT_EQ(files.journal(), "/var/lib/kestrom/settings.sqlite-journal");
    try
    {
        Database::SqliteFiles refused(Norvander::Sql::Dsn("mysql://user@127.0.0.1/settings"));
        ADD_FAILURE() << "a server database taken";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "not a sqlite database");
    }
}

} // namespace

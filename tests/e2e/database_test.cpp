/*
 * The settings database on each engine the tests start (SQLite, PostgreSQL, MariaDB) against the running program:
 * a locked table, a locked SQLite file or a server stopped with SIGSTOP costs the console's database requests a 503
 * within seconds and the pages that need no database nothing; the stop ends in time whatever the engine does, and a
 * start against such an engine ends with its line. Edits reach the running state within seconds while other clients
 * keep writing.
 */
#include "e2e/harness.h"
#include "sql/servers.h"

#include "sql/connection.h"
#include "sql/rows.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using E2e::Harness;
using E2e::Program;

const char *const token = "e2e database token";
const std::string console = "http://127.0.0.1:8485";

struct Engine
{
    const char *name;
    /// Null for SQLite.
    const SqlTest::Server *(*server)();
};

const Engine engines[] = {
    {"sqlite", [] { return static_cast<const SqlTest::Server *>(nullptr); }},
    {"postgresql", [] { return &SqlTest::postgresql(); }},
    {"mariadb", [] { return &SqlTest::mariadb(); }},
};

/// "body status" of a console request as the token's bearer, and how long it took.
struct Answer
{
    std::string text;
    double seconds = 0;
};

Answer request(const std::vector<std::string> &arguments, double limit = 30)
{
    std::string command = "curl -sS --max-time " + std::to_string(static_cast<int>(limit)) +
                          " -w ' %{http_code}' -H 'Authorization: Bearer " + token + "'";
    for (const auto &argument : arguments)
        command += " '" + argument + "'";
    const double start = E2e::now();
    Answer answer;
    answer.text = Fixtures::run(command + " 2>&1");
    answer.seconds = E2e::now() - start;
    return answer;
}

/// The pids of a server: the one its fixture wrote and, for PostgreSQL, every process it started.
std::vector<pid_t> processes(const SqlTest::Server &server)
{
    std::ifstream file(server.dir + "/server.pid");
    pid_t main = 0;
    file >> main;
    std::vector<pid_t> all = {main};
    for (const auto &entry : std::filesystem::directory_iterator("/proc"))
    {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the name may hold blanks, so the fields after its ")" are counted
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        pid_t parent = 0;
        if (sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == main)
            all.push_back(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
    }
    return all;
}

void signal(const std::vector<pid_t> &pids, int number)
{
    for (pid_t pid : pids)
        kill(pid, number);
}

class DatabaseEngines : public testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(Harness::instance().error, "");
        server = GetParam().server();
        if (server != nullptr)
        {
            ASSERT_EQ(server->error, "");
            address = server->address;
        }
        else
            address = "sqlite://" + Harness::instance().dir + "/settings.sqlite";
        // the first start makes the tables and ends at the broker check, which nothing answers
        Program tables;
        tables.start({"--database=" + address, "--rabbitmq-address=amqp://127.0.0.1:9/",
                      "--cluster-address=amqp://127.0.0.1:9/"});
        ASSERT_TRUE(tables.child().wait(120)) << Program::output();
        for (const std::string &statement :
             {std::string("delete from rest_tokens"), std::string("delete from pools"), E2e::tokenRow("db", token)})
            run(statement);
    }

    void TearDown() override
    {
        // whatever a failed expectation left: the server runs again, the lock is gone
        if (server != nullptr) signal(processes(*server), SIGCONT);
        holder.reset();
    }

    void run(const std::string &statement)
    {
        Norvander::Sql::Connection connection{Norvander::Sql::Dsn(address)};
        Norvander::Sql::Rows(&connection, statement);
    }

    /// A session of the test's own that holds the pools table (the whole file on SQLite) locked until unlock().
    void lock()
    {
        holder = std::make_unique<Norvander::Sql::Connection>(Norvander::Sql::Dsn(address));
        const std::string engine = holder->engine();
        if (engine == "sqlite")
            Norvander::Sql::Rows(holder.get(), "begin exclusive");
        else if (engine == "postgresql")
        {
            Norvander::Sql::Rows(holder.get(), "begin");
            Norvander::Sql::Rows(holder.get(), "lock table pools in access exclusive mode");
        }
        else
            Norvander::Sql::Rows(holder.get(), "lock tables pools write");
    }
    void unlock()
    {
        const std::string engine = holder->engine();
        Norvander::Sql::Rows(holder.get(), engine == "mysql" ? "unlock tables" : "rollback");
        holder.reset();
    }

    /// The program on the engine, ready and bound to the cluster exchange so that its edits come back to it.
    void start(Program &program)
    {
        program.start({"--database=" + address});
        ASSERT_TRUE(program.ready()) << Program::output();
        ASSERT_TRUE(E2e::waitFor(
            [&]
            {
                return Program::output().find("[Cluster] Connection re-established") != std::string::npos &&
                       Program::output().rfind(" is running with pid " + std::to_string(program.child().pid())) <
                           Program::output().rfind("[Cluster] Connection re-established");
            },
            20))
            << Program::output();
    }

    /// The program's lines about failed requests.
    static std::string errors()
    {
        std::string lines, line;
        std::istringstream output(Program::output());
        while (std::getline(output, line))
            if (line.find("request") != std::string::npos) lines += "\n" + line;
        return lines;
    }

    /// With the engine not answering: more database requests than workers, then pages that need no database.
    void expectBoundedAnswers(const char *what)
    {
        std::vector<std::future<Answer>> waiting;
        for (int i = 0; i < 10; ++i)
            waiting.push_back(std::async(
                std::launch::async,
                [i] {
                    return i % 2 ? request({console + "/pools"}) : request({"-d", "name=held", console + "/v1/pools"});
                }));
        // the database requests hold every one of their workers by now
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (const char *page : {"/start", "/mtas"})
        {
            const Answer answer = request({console + page});
            EXPECT_TRUE(answer.text.ends_with(" 200")) << what << page << ": " << answer.text;
            EXPECT_LT(answer.seconds, 2) << what << page;
        }
        for (auto &future : waiting)
        {
            const Answer answer = future.get();
            EXPECT_TRUE(answer.text.ends_with(" 503")) << what << answer.text << errors();
            EXPECT_NE(answer.text.find("The settings database is not available: "), std::string::npos)
                << what << answer.text;
            // the lock bound, one request's statements after it and the time waited for a worker
            EXPECT_LT(answer.seconds, 12) << what << answer.text;
        }
    }

    const SqlTest::Server *server = nullptr;
    std::string address;
    std::unique_ptr<Norvander::Sql::Connection> holder;
};

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseEngines, testing::ValuesIn(engines),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(DatabaseEngines, ALockedOrSilentEngineCostsItsRequestsSecondsAndTheRestNothing)
{
    Program program;
    start(program);
    ASSERT_TRUE(request({"-d", "name=before", console + "/v1/pools"}).text.ends_with(" 200"));

    lock();
    expectBoundedAnswers("locked: ");
    unlock();
    // nothing of what waited was stored later, and the console works again at once
    const Answer listed = request({console + "/pools"});
    EXPECT_EQ(listed.text.find("held"), std::string::npos) << listed.text;
    EXPECT_TRUE(request({"-d", "name=after", console + "/v1/pools"}).text.ends_with(" 200"));

    std::vector<pid_t> stopped;
    if (server != nullptr)
    {
        stopped = processes(*server);
        signal(stopped, SIGSTOP);
        expectBoundedAnswers("stopped: ");
    }
    else
        lock();
    // database requests in flight at the stop
    auto late = std::async(std::launch::async, [] { return request({console + "/pools"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double stopping = E2e::now();
    EXPECT_EQ(program.stop(SIGTERM, 30), 0) << Program::output();
    EXPECT_LT(E2e::now() - stopping, 15) << Program::output();
    late.get();

    // a start against the engine as it is now ends with its line
    Program refused;
    const double starting = E2e::now();
    refused.start({"--database=" + address});
    ASSERT_TRUE(refused.child().wait(30)) << Program::output();
    EXPECT_EQ(refused.child().status(), 255) << Program::output();
    EXPECT_LT(E2e::now() - starting, 20);
    const std::string output = Program::output();
    EXPECT_TRUE(output.find("did not answer") != std::string::npos ||
                output.find("cannot be opened") != std::string::npos)
        << output.substr(output.size() > 2000 ? output.size() - 2000 : 0);

    if (server != nullptr)
        signal(stopped, SIGCONT);
    else
        unlock();
}

TEST_P(DatabaseEngines, APoolMadeWhileOthersWriteIsKnownToTheRunningStateWithinSeconds)
{
    Program program;
    start(program);
    // the measurement of the closing figures sets more writers and a longer run
    // (bench/console/database-install-latency)
    const char *many = getenv("KESTROM_E2E_WRITERS");
    const char *long_ = getenv("KESTROM_E2E_WRITING_SECONDS");
    const int count = many != nullptr ? std::atoi(many) : 4;
    const double seconds = long_ != nullptr ? std::atof(long_) : 0;
    // for a side-by-side figure of a build that takes longer
    const char *bound = getenv("KESTROM_E2E_KNOWN_WITHIN");
    const double within = bound != nullptr ? std::atof(bound) : 5;
    std::atomic<bool> writing{true};
    std::atomic<int> written{0};
    std::vector<std::thread> writers;
    const double began = E2e::now();
    for (int w = 0; w < count; ++w)
        writers.emplace_back(
            [&, w]
            {
                for (int i = 0; writing; ++i)
                    if (request({"-d", "name=w" + std::to_string(w) + "-" + std::to_string(i), console + "/v1/pools"})
                            .text.ends_with(" 200"))
                        ++written;
            });
    ASSERT_TRUE(E2e::waitFor([&] { return written > 20 && E2e::now() - began >= seconds / 2; }, 30 + seconds));
    ASSERT_TRUE(request({"-d", "name=watched", console + "/v1/pools"}).text.ends_with(" 200"));
    const double made = E2e::now();
    // a pool unknown to the running state is refused; the one known is removed
    const bool known = E2e::waitFor(
        [] {
            return request({"-X", "DELETE", "-d", "name=watched", console + "/v1/pools"}).text.ends_with(" 200");
        },
        within);
    const double took = E2e::now() - made;
    while (E2e::now() - began < seconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    writing = false;
    for (auto &writer : writers)
        writer.join();
    std::cout << GetParam().name << ": known to the running state " << took << " s after its answer, with " << count
              << " writers storing " << written << " pools in " << E2e::now() - began << " s\n";
    EXPECT_TRUE(known) << "after " << took << " s, " << written << " pools written" << Program::output();
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

TEST_P(DatabaseEngines, NumbersAndTextsGetOneResultOnEveryEngine)
{
    for (const char *table : {"suppressions", "paused"})
        run(std::string("delete from ") + table);
    Program program;
    start(program);
    const std::string json = "Content-Type: application/json";
    const std::string wide(255, 'd'), wider(256, 'd'), tag(200, 't'), longer(201, 't');
    std::string umlauts;
    for (int i = 0; i < 255; ++i)
        umlauts += "\xc3\xbc";
    struct Case
    {
        const char *path;
        std::string body;
        bool form;
        /// The answer's status and, for a refusal, its text.
        std::string answer;
    } cases[] = {
        // numbers: exactly, or refused with the reason
        {"/v1/suppressions", R"({"value": "a.example", "type": "domain", "code": 99999999999})", false,
         "code is out of range 400"},
        {"/v1/suppressions", R"({"value": "a.example", "type": "domain", "code": "550abc"})", false,
         "code must be a whole number 400"},
        {"/v1/suppressions", R"({"value": "a.example", "type": "domain", "code": "1e3"})", false,
         "code must be a whole number 400"},
        {"/v1/suppressions", "value=a.example&type=domain&code=550.0", true, "code must be a whole number 400"},
        {"/v1/pauses", R"({"tag": "n", "expire": "1e3"})", false, "expire must be a whole number 400"},
        {"/v1/pauses", R"({"tag": "n", "expire": 2147483648})", false, " 400"},
        // texts: their column's width in characters, UTF-8 only
        {"/v1/suppressions",
         R"({"value": "b.example", "type": "domain", "code": 550, "description": ")" + wider + "\"}", false,
         "\"description\" is longer than 255 characters 400"},
        {"/v1/pauses", R"({"tag": ")" + longer + "\"}", false, "\"tag\" is longer than 200 characters 400"},
        {"/v1/suppressions", "value=c.example&type=domain&code=550&description=%C3%28x%FF", true,
         "\"description\" must be UTF-8 text without NUL characters 400"},
        {"/v1/suppressions", "value=c.example&type=domain&code=550&description=%ED%A0%80", true,
         "\"description\" must be UTF-8 text without NUL characters 400"},
        // what fits is stored whole
        {"/v1/suppressions", R"({"value": "d.example", "type": "domain", "code": 550, "description": ")" + wide + "\"}",
         false, "200"},
        {"/v1/suppressions",
         R"({"value": "e.example", "type": "domain", "code": 550, "description": ")" + umlauts + "\"}", false, "200"},
        {"/v1/pauses", R"({"tag": ")" + tag + "\"}", false, "200"},
        // trailing blanks are part of a text
        {"/v1/pauses", R"({"tag": "x "})", false, "200"},
        {"/v1/pauses", R"({"tag": "x"})", false, "200"},
    };
    for (const auto &c : cases)
    {
        std::vector<std::string> arguments = {"--data-binary", c.body, console + c.path};
        if (!c.form) arguments.insert(arguments.begin(), {"-H", json});
        const Answer answer = request(arguments);
        if (c.answer == "200")
            EXPECT_TRUE(answer.text.ends_with(" 200")) << c.path << " " << c.body.substr(0, 80) << ": " << answer.text;
        else
            EXPECT_EQ(answer.text, c.answer) << c.path << " " << c.body.substr(0, 80);
    }
    EXPECT_TRUE(request({"-X", "DELETE", "-H", json, "--data-binary", R"({"tag": "x"})", console + "/v1/pauses"})
                    .text.ends_with(" 200"));

    Norvander::Sql::Connection connection{Norvander::Sql::Dsn(address)};
    connection.characterSet("utf-8");
    auto column = [&](const std::string &query)
    {
        std::vector<std::string> values;
        for (const Norvander::Sql::Row row : Norvander::Sql::Rows(&connection, query))
            values.push_back(row[0].str());
        return values;
    };
    EXPECT_EQ(column("select value from suppressions order by value"),
              (std::vector<std::string>{"d.example", "e.example"}));
    EXPECT_EQ(column("select description from suppressions order by value"), (std::vector<std::string>{wide, umlauts}));
    EXPECT_EQ(column("select tag from paused order by tag"), (std::vector<std::string>{tag, "x "}));
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace

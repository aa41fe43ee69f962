// The saver on the three engines, with a clock the tests set (at a UTC midnight
// where it matters).
#include "config/helpers.h"
#include "database/engines.h"
#include "database/lines.h"
#include "database/rows.h"
#include "database/run.h"

#include "database/saver.h"
#include "database/tables.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "foundation/event/loop.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Database::UpdateFlag;
using DatabaseTest::Engine;
using DatabaseTest::runUntil;
using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;

namespace
{

/// 2026-12-13 and 2100-01-01, both 00:00:00 UTC.
constexpr time_t midnight2026 = 1798329600;
constexpr time_t midnight2100 = 4102444800;
constexpr time_t day = 86400;

struct Saved : Database::SaveHandler
{
    std::vector<uint32_t> flags;
    void onSaved(const UpdateFlag &flag) override { flags.push_back(flag.mask()); }
};

class SaverFixture : public testing::Test
{
public:
    /// An empty address: a SQLite file of this test.
    void open(const std::string &address)
    {
        file = build({"--database=" + address, "--rabbitmq-address=amqp://kestrom:secret@127.0.0.1:5999/mail",
                      "--rabbitmq-exchange=mailex", "--rabbitmq-outbox=sendbox", "--server-id=7"});
        Database::Tables tables(file->database());
        ASSERT_TRUE(tables.repair());
        connection = std::make_unique<Norvander::Sql::Connection>(file->database().dsn());
        clean();
    }

    void clean()
    {
        for (const char *table : {"errors", "capacity_schedules_states", "ips", "suppressions", "paused"})
            exec(std::string("delete from ") + table);
    }

    std::unique_ptr<Database::Saver> saver(Database::Saver::Clock clock = {})
    {
        if (!clock) clock = [this] { return now.load(); };
        return std::make_unique<Database::Saver>(&loop, file->database(), file->rabbit(), &saved, clock);
    }

    /// Whether a flush started; when one did, waits until the handler was told.
    bool flush(Database::Saver &subject)
    {
        subject.flush();
        if (!subject.flushing()) return false;
        size_t told = saved.flags.size();
        EXPECT_TRUE(runUntil(loop, [&] { return saved.flags.size() > told; }));
        return true;
    }

    void exec(const std::string &text)
    {
        Norvander::Sql::Statement statement(connection.get(), text);
        ASSERT_TRUE(statement.execute()) << text;
    }

    /// The rows of the query, their fields joined by "|".
    std::vector<std::string> rows(const std::string &query) { return DatabaseTest::rows(connection.get(), query); }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> file;
    std::unique_ptr<Norvander::Sql::Connection> connection;
    Norvander::Event::ThreadLoop loop;
    Saved saved;
    std::atomic<time_t> now{midnight2026};
    DatabaseTest::Lines lines;
};

class SaverTest : public SaverFixture, public testing::WithParamInterface<Engine>
{
protected:
    void SetUp() override
    {
        std::string error;
        auto address = DatabaseTest::address(GetParam(), "saver-", error);
        ASSERT_EQ(error, "");
        open(address);
    }
};

class SaverOnSQLite : public SaverFixture
{
protected:
    void SetUp() override { open("sqlite://" + build.dir().path("saver.sqlite")); }
};

const Engine engines[] = {DatabaseTest::sqlite, DatabaseTest::postgresql, DatabaseTest::mariadb};

INSTANTIATE_TEST_SUITE_P(Engines, SaverTest, testing::ValuesIn(engines),
                         [](const auto &info) { return std::string(info.param.name); });

const IpAddress local("192.0.2.1");

} // namespace

TEST_P(SaverTest, EveryStatementWritesWhatWasRecordedAlsoAfter2038)
{
    const std::string server = std::to_string(file->database().identifier().value());
    ASSERT_EQ(server, "7");
    for (time_t today : {midnight2026, midnight2100})
    {
        SCOPED_TRACE(today);
        clean();
        saved.flags.clear();
        const std::string t = std::to_string(today);
        exec("insert into errors (id, occurrences) values (1, 0)");
        exec("insert into errors (id, occurrences) values (2, 10)");
        // last used at 23:59:59 and long ago; the ids come from the tables, as the saver's do
        exec("insert into capacity_schedules_states (localip, domain, day, updated) values "
             "('192.0.2.1', 'stale.example', 5, " +
             std::to_string(today - 1) + ")");
        exec("insert into capacity_schedules_states (localip, domain, day, updated) values "
             "('192.0.2.1', 'seen.example', 2, " +
             std::to_string(today - 3 * day) + ")");
        exec("insert into paused (localip, target, tag, server, expire) values ('', 'gone.example', '', 0, " +
             std::to_string(today - 10) + ")");
        exec("insert into paused (localip, target, tag, server, expire) values ('', 'kept.example', '', 0, 0)");

        now = today;
        auto subject = saver();
        subject->error(1, 2);
        subject->error(1, 3);
        subject->error(2, 0);
        subject->state(local, Hostname("new.example"), 3);
        subject->state(local, Hostname("new.example"), 4);
        subject->state(local, Hostname("xn--bcher-kva.example"), 1);
        subject->state(local, Hostname("seen.example"));
        subject->ip(local);
        subject->ip(IpAddress("2001:db8::5"));
        subject->suppress("user@example.com", 550, "5.1.1", "no such user");
        subject->suppress("user@example.com", 551, "5.1.2", "second recording");
        subject->pause("", "example.com", "", true, 0);
        subject->pause("192.0.2.1", "example.org", "news", false, static_cast<long>(today + 100));
        ASSERT_TRUE(flush(*subject));
        EXPECT_EQ(saved.flags, std::vector<uint32_t>{0x1000 | 0x8 | 0x4000 | 0x800});

        EXPECT_EQ(rows("select id, occurrences from errors order by id"), (std::vector<std::string>{"1|5", "2|10"}));
        // the states step keeps midnight; the seen stamp is moved off it, so neither
        // advances; the state used yesterday advances once and is stamped today
        EXPECT_EQ(rows("select domain, day, updated from capacity_schedules_states order by domain"),
                  (std::vector<std::string>{"new.example|3|" + t, "seen.example|2|" + std::to_string(today + 1),
                                            "stale.example|6|" + t, "xn--bcher-kva.example|1|" + t}));
        EXPECT_EQ(rows("select ip, address, exchange, outbox from ips order by ip"),
                  (std::vector<std::string>{"192.0.2.1|amqp://kestrom@127.0.0.1:5999/mail|mailex|sendbox",
                                            "2001:db8::5|amqp://kestrom@127.0.0.1:5999/mail|mailex|sendbox"}));
        EXPECT_EQ(rows("select value, code, extended, description, enabled from suppressions"),
                  std::vector<std::string>{"user@example.com|550|5.1.1|no such user|1"});
        EXPECT_EQ(lines.starting("[Suppression] ", Norvander::Logging::info),
                  std::vector<std::string>{"[Suppression] Adding user@example.com to suppression list using "
                                           "response pattern has succeeded."});
        EXPECT_EQ(rows("select localip, target, tag, server, expire from paused order by target"),
                  (std::vector<std::string>{"|example.com||0|0",
                                            "192.0.2.1|example.org|news|" + server + "|" + std::to_string(today + 100),
                                            "|kept.example||0|0"}));

        // later that day: the day jump does not run again, a known local IP is updated,
        // and a suppression the table holds already is refused
        now = today + 3600;
        exec("update ips set outbox = 'old' where ip = '192.0.2.1'");
        subject->ip(local);
        subject->suppress("user@example.com", 550, "5.1.1", "again");
        ASSERT_TRUE(flush(*subject));
        EXPECT_EQ(saved.flags.back(), 0u);
        EXPECT_EQ(rows("select day from capacity_schedules_states where domain = 'stale.example'"),
                  std::vector<std::string>{"6"});
        EXPECT_EQ(rows("select outbox from ips order by ip"), (std::vector<std::string>{"sendbox", "sendbox"}));
        EXPECT_EQ(lines.starting("[Suppression] ", Norvander::Logging::warning),
                  std::vector<std::string>{"[Suppression] Adding user@example.com to suppression list using "
                                           "response pattern has failed."});

        // the next day, the state seen at 00:00:01 yesterday advances
        now = today + day + 5;
        ASSERT_TRUE(flush(*subject));
        EXPECT_EQ(saved.flags.back(), UpdateFlag::capacities);
        EXPECT_EQ(rows("select day, updated from capacity_schedules_states where domain = 'seen.example'"),
                  std::vector<std::string>{"3|" + std::to_string(today + day)});
        lines.clear();
    }
}

TEST_P(SaverTest, StatementsOutsideTheirRangesAreDroppedAndTheOthersWritten)
{
    exec("insert into errors (id, occurrences) values (1, 0)");
    auto subject = saver();
    // counts and ids keep to 32 bits; the refusal drops only its record
    subject->error(1, 4);
    subject->error(3000000000ul, 1);
    subject->error(2, 3000000000ul);
    ASSERT_TRUE(flush(*subject));
    EXPECT_EQ(saved.flags, std::vector<uint32_t>{UpdateFlag::errors | UpdateFlag::capacities}) << "and the day jump";
    EXPECT_EQ(rows("select occurrences from errors"), std::vector<std::string>{"4"});
    // nothing comes back for the next flush
    now = now + 61;
    ASSERT_TRUE(flush(*subject));
    EXPECT_EQ(saved.flags.back(), 0u);
    EXPECT_EQ(rows("select occurrences from errors"), std::vector<std::string>{"4"});
}

TEST_F(SaverOnSQLite, IdleFlushesRunOnceAMinuteAndOnANewDay)
{
    now = midnight2026 - 100;
    auto subject = saver();
    EXPECT_TRUE(flush(*subject)) << "the first flush removes expiries and jumps the day";
    now = midnight2026 - 40;
    EXPECT_FALSE(flush(*subject));
    now = midnight2026 - 39;
    EXPECT_TRUE(flush(*subject)) << "more than a minute later";
    now = midnight2026 + 1;
    EXPECT_TRUE(flush(*subject)) << "a new day";
    now = midnight2026 + 2;
    EXPECT_FALSE(flush(*subject));
    subject->error(1, 1);
    EXPECT_TRUE(flush(*subject)) << "something recorded";
    EXPECT_EQ(saved.flags.size(), 4u);
    EXPECT_TRUE(lines.starting("database error: ", Norvander::Logging::warning).empty());
}

TEST_F(SaverOnSQLite, AnUnreachableDatabaseKeepsEveryRecordForTheNextFlush)
{
    // a file in a directory that is gone cannot be opened
    std::string directory = build.dir().path("later");
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    auto missing = build({"--database=sqlite://" + directory + "/settings.sqlite",
                          "--rabbitmq-address=amqp://kestrom:secret@127.0.0.1:5999/mail", "--server-id=7"});
    ASSERT_EQ(rmdir(directory.c_str()), 0);
    Database::Saver subject(&loop, missing->database(), missing->rabbit(), &saved, [this] { return now.load(); });
    subject.error(1, 2);
    subject.state(local, Hostname("new.example"), 3);
    subject.state(local, Hostname("seen.example"));
    subject.ip(local);
    subject.suppress("user@example.com", 550, "5.1.1", "no such user");
    subject.pause("", "example.com", "", true, 0);
    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        ASSERT_TRUE(flush(subject));
        EXPECT_EQ(saved.flags.back(), 0u);
        EXPECT_EQ(lines.starting("database error: ", Norvander::Logging::warning).size(), size_t(attempt));
        now = now + 1;
    }
    subject.error(1, 1);
    subject.state(local, Hostname("new.example"), 9);

    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    auto reachable = build({"--database=sqlite://" + directory + "/settings.sqlite"});
    {
        Database::Tables tables(reachable->database());
        ASSERT_TRUE(tables.create());
    }
    Norvander::Sql::Connection direct(reachable->database().dsn());
    Norvander::Sql::Statement row(&direct, "insert into errors (id, occurrences) values (1, 0)");
    ASSERT_TRUE(row.execute());
    ASSERT_TRUE(flush(subject));
    EXPECT_EQ(saved.flags.back(), 0x1000u | 0x8 | 0x4000 | 0x800);
    EXPECT_EQ(lines.starting("database error: ", Norvander::Logging::warning).size(), 2u);
    auto read = [&](const char *query)
    {
        std::vector<std::string> result;
        for (auto r : Norvander::Sql::Rows(&direct, query))
            result.push_back(r[0].str());
        return result;
    };
    EXPECT_EQ(read("select occurrences from errors"), std::vector<std::string>{"3"}) << "merged as recorded";
    EXPECT_EQ(read("select day from capacity_schedules_states"), std::vector<std::string>{"3"}) << "first wins";
    EXPECT_EQ(read("select ip from ips"), std::vector<std::string>{"192.0.2.1"});
    EXPECT_EQ(read("select value from suppressions"), std::vector<std::string>{"user@example.com"});
    EXPECT_EQ(read("select target from paused"), std::vector<std::string>{"example.com"});
}

TEST_F(SaverOnSQLite, AnyOtherExceptionIsLoggedAndTheHandlerStillTold)
{
    std::atomic<int> calls{0};
    // the flush reads the clock once on the main loop, then in its steps
    auto subject = saver(
        [&]() -> time_t
        {
            if (calls++ > 0) throw std::logic_error("clock stopped");
            return midnight2026;
        });
    subject->state(local, Hostname("new.example"), 3);
    ASSERT_TRUE(flush(*subject));
    EXPECT_EQ(saved.flags, std::vector<uint32_t>{0});
    EXPECT_EQ(lines.starting("database error: ", Norvander::Logging::warning),
              std::vector<std::string>{"database error: clock stopped"});
}

TEST_F(SaverOnSQLite, DestructionWritesWhatIsLeftWithoutTellingTheHandler)
{
    exec("insert into errors (id, occurrences) values (1, 0)");
    {
        auto subject = saver();
        subject->error(1, 6);
    }
    EXPECT_EQ(rows("select occurrences from errors"), std::vector<std::string>{"6"});
    EXPECT_TRUE(saved.flags.empty());
}

TEST(SaverOnPostgreSQL, ALostConnectionHandsTheUnwrittenRecordsBack)
{
    const auto &server = SqlTest::postgresql();
    ASSERT_EQ(server.error, "");
    struct Fixture : SaverFixture
    {
        void TestBody() override {}
    } f;
    f.open(server.address);
    for (int id : {1, 2, 3})
        f.exec("insert into errors (id, occurrences) values (" + std::to_string(id) + ", 0)");
    // the saver's own connection ends while it writes the second rule
    f.exec("create or replace function kestrom_lose() returns trigger as $$ begin "
           "if new.id = 2 then perform pg_terminate_backend(pg_backend_pid()); end if; return new; end $$ "
           "language plpgsql");
    f.exec("create trigger kestrom_lose before update on errors for each row execute function kestrom_lose()");
    auto subject = f.saver();
    subject->error(1, 1);
    subject->error(2, 2);
    subject->error(3, 3);
    ASSERT_TRUE(f.flush(*subject));
    f.exec("drop trigger kestrom_lose on errors");
    f.exec("drop function kestrom_lose()");
    EXPECT_EQ(f.saved.flags, std::vector<uint32_t>{UpdateFlag::errors});
    EXPECT_EQ(f.lines.starting("database error: ", Norvander::Logging::warning).size(), 1u);
    EXPECT_EQ(f.rows("select occurrences from errors order by id"), (std::vector<std::string>{"1", "0", "0"}));

    subject->error(3, 10);
    ASSERT_TRUE(f.flush(*subject));
    EXPECT_EQ(f.rows("select occurrences from errors order by id"), (std::vector<std::string>{"1", "2", "13"}));
}

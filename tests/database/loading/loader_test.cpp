// The settings loader on a real database (a SQLite file and the private
// PostgreSQL cluster) and the private broker, with the real groups wrapped in
// builders that record what they build.
#include "config/helpers.h"
#include "database/engines.h"
#include "database/lines.h"
#include "database/run.h"
#include "fixtures/freeports.h"
#include "fixtures/rabbitmq.h"
#include "sql/servers.h"

#include "amqp/deferredqueue.h"
#include "amqp/flags.h"
#include "amqp/openssl.h"
#include "amqp/tcpchannel.h"
#include "application/groups.h"
#include "config/identifier.h"
#include "database/groups.h"
#include "database/hash.h"
#include "database/loader.h"
#include "database/rabbit.h"
#include "database/reloadscheduler.h"
#include "database/tables.h"
#include "dns/resolver/ip.h"
#include "foundation/event/loop.h"
#include "foundation/event/watcher.h"
#include "global/log.h"
#include "local/dns.h"
#include "local/pauses.h"
#include "openssl/openssl.h"
#include "rewrites/settings.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using Database::Loader;
using Database::UpdateFlag;
using Norvander::Event::ThreadLoop;

namespace
{

using DatabaseTest::Lines;

// The standard groups, each first telling what it builds; a hook may block or throw.
class Recorder
{
public:
    struct Built
    {
        uint32_t flag;
        std::string thread;
        long now;
    };

    std::function<void(uint32_t flag, Database::Load &load)> hook;
    /// What the earliest expiry is taken to be; 0: that of the pauses read.
    long earliest = 0;

    Database::Groups groups()
    {
        Database::Groups groups = settingsGroups();
        for (auto &group : groups.order)
        {
            group.build = [this, flag = group.flag, inner = group.build](Database::Load &load)
            {
                char name[16] = "";
                pthread_getname_np(pthread_self(), name, sizeof name);
                {
                    std::lock_guard lock(_mutex);
                    _built.push_back({flag, name, load.now});
                }
                if (hook) hook(flag, load);
                inner(load);
            };
        }
        // 0 leaves it to the pauses read
        groups.earliest = [this, inner = groups.earliest](const Database::Records &records)
        { return earliest != 0 ? earliest : inner(records); };
        return groups;
    }

    /// What was built since the last call.
    std::vector<Built> take()
    {
        std::lock_guard lock(_mutex);
        return std::exchange(_built, {});
    }
    std::vector<uint32_t> flags()
    {
        std::vector<uint32_t> result;
        for (const auto &built : take())
            result.push_back(built.flag);
        return result;
    }

private:
    std::mutex _mutex;
    std::vector<Built> _built;
};

struct Delivered : Database::Handler
{
    std::vector<std::shared_ptr<Database::Snapshot>> snapshots;
    void onLoaded(const std::shared_ptr<Database::Snapshot> &snapshot) override { snapshots.push_back(snapshot); }
};

using DatabaseTest::runUntil;

/// A gate a builder waits at until the test opens it.
class Gate
{
public:
    void wait()
    {
        std::unique_lock lock(_mutex);
        _waiting = true;
        _changed.notify_all();
        _changed.wait_for(lock, std::chrono::seconds(10), [this] { return _open; });
    }
    /// Until a builder waits at the gate.
    bool reached()
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(10), [this] { return _waiting; });
    }
    void open()
    {
        std::lock_guard lock(_mutex);
        _open = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _waiting = false;
    bool _open = false;
};

const std::vector<uint32_t> loadOrder = {0x1,   0x4,   0x8,    0x10,   0x20,   0x80,    0x100, 0x200,
                                         0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x10000, 0x2,   0x40};

using DatabaseTest::Engine;

const Engine engines[] = {DatabaseTest::sqlite, DatabaseTest::postgresql};

class LoaderFixture : public testing::Test
{
protected:
    void start(const SqlTest::Server *server)
    {
        if (server)
        {
            ASSERT_EQ(server->error, "");
            database = server->address;
        }
        else
            database = "sqlite://" + build.dir().path("settings.sqlite");
        const auto &broker = Fixtures::RabbitMQ::instance();
        ASSERT_EQ(broker.error, "");
        brokerAddress = "amqp://guest:guest@127.0.0.1:" + std::to_string(broker.port) + "/";
        // the groups read real tables; rows an earlier test left on a server are gone
        auto file = config();
        Database::Tables tables(file->database());
        ASSERT_TRUE(tables.repair());
        Norvander::Sql::Connection connection(file->database().dsn());
        for (const char *table : {"paused", "dns", "capacity_rules", "capacity"})
            ASSERT_NO_THROW(Norvander::Sql::Rows(&connection, std::string("delete from ") + table));
    }

    std::unique_ptr<Config::File> config(const std::vector<std::string> &extra = {})
    {
        std::vector<std::string> arguments = {"--database=" + database, "--rabbitmq-address=" + brokerAddress};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return build(arguments);
    }

    std::unique_ptr<Loader> loader(const Config::File &file)
    {
        return std::make_unique<Loader>(&loop, file.database(), file.rabbit(), &delivered, recorder.groups());
    }

    /// Has the addresses load declare `queue` over its broker connection, noting "declared" or "failed".
    void declaring(const std::string &queue, std::vector<std::string> &outcomes)
    {
        recorder.hook = [queue, &outcomes](uint32_t flag, Database::Load &load)
        {
            if (flag != UpdateFlag::addresses) return;
            AMQP::TcpChannel channel(&load.rabbit.connection());
            channel.declareQueue(queue, AMQP::durable)
                .onSuccess([&outcomes] { outcomes.push_back("declared"); })
                .onError([&outcomes](const char *) { outcomes.push_back("failed"); });
        };
    }

    /// Until the loader has logged `n` failed loads and gone idle again.
    bool failed(size_t n)
    {
        return runUntil(loop,
                        [&] {
                            return lines.starting("[Loader] database error: ", Norvander::Logging::warning).size() == n;
                        }) &&
               !runUntil(
                   loop, [&] { return !delivered.snapshots.empty(); }, 0.2);
    }

    ConfigTest::Build build;
    std::string database;
    std::string brokerAddress;
    ThreadLoop loop;
    Recorder recorder;
    Delivered delivered;
    Lines lines;
};

class LoaderTest : public LoaderFixture, public testing::WithParamInterface<Engine>
{
protected:
    void SetUp() override { start(GetParam().server()); }
};

// What does not depend on the engine.
class LoaderOnSQLite : public LoaderFixture
{
protected:
    void SetUp() override { start(nullptr); }
};

INSTANTIATE_TEST_SUITE_P(Engines, LoaderTest, testing::ValuesIn(engines),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST_P(LoaderTest, FirstLoadBuildsEveryGroupInOrderOnTheCallingThread)
{
    char caller[16] = "";
    pthread_getname_np(pthread_self(), caller, sizeof caller);
    // the builders reach the database: hashes of real rows, fields folded in column
    // order without separators, NULL as the empty text
    Database::Hash emptyRow, splitRow;
    size_t rows = 0;
    recorder.hook = [&](uint32_t flag, Database::Load &load)
    {
        if (flag != UpdateFlag::dns) return;
        for (auto row : Norvander::Sql::Rows(&load.connection, "select ''", 9))
        {
            emptyRow.add(row);
            ++rows;
        }
        for (auto row : Norvander::Sql::Rows(&load.connection, "select 'ab', null, 'c'", 22))
            splitRow.add(row);
    };
    auto file = config();
    auto first = loader(*file);
    auto built = recorder.take();
    std::vector<uint32_t> flags;
    for (const auto &b : built)
    {
        flags.push_back(b.flag);
        EXPECT_EQ(b.thread, caller);
    }
    EXPECT_EQ(flags, loadOrder);
    EXPECT_EQ(rows, 1u);
    EXPECT_EQ(emptyRow.count(), 1u);
    EXPECT_EQ(emptyRow.value(), Database::Hash::offset);
    EXPECT_EQ(splitRow.count(), 1u);
    EXPECT_EQ(splitRow.value(), 0x5F171ED71A47E90Bu) << "the bytes of \"abc\"";
    Database::Hash folded;
    folded.add(emptyRow);
    folded.add(splitRow);
    EXPECT_EQ(folded.count(), 2u);

    auto snapshot = first->snapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->addresses() && snapshot->dkim() && snapshot->dns() && snapshot->capacities() &&
                snapshot->pools() && snapshot->responses() && snapshot->rewrites() && snapshot->names() &&
                snapshot->externalmtas() && snapshot->mxpatterngroups() && snapshot->iprangegroups() &&
                snapshot->pauses() && snapshot->errors() && snapshot->tokens() && snapshot->suppressions() &&
                snapshot->notifications());
    EXPECT_EQ(snapshot->pools(), first->records().pools.load());
    EXPECT_TRUE(delivered.snapshots.empty()) << "the first snapshot is read, not delivered";
    EXPECT_TRUE(lines.starting("[Loader] ", Norvander::Logging::info).empty());
}

TEST_P(LoaderTest, ReloadRunsOnTheLoaderThreadWithTheLoopsTimeAndSharesTheOtherGroups)
{
    auto file = config();
    auto subject = loader(*file);
    recorder.take();
    auto before = subject->snapshot();

    long asked = static_cast<long>(ev_now(loop.loop()));
    subject->reload(UpdateFlag::pauses);
    ASSERT_TRUE(runUntil(loop, [&] { return delivered.snapshots.size() == 1; }));
    auto built = recorder.take();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].flag, UpdateFlag::pauses);
    EXPECT_EQ(built[0].thread, "loader");
    EXPECT_EQ(built[0].now, asked);

    auto after = delivered.snapshots[0];
    EXPECT_EQ(after, subject->snapshot());
    EXPECT_NE(after, before);
    EXPECT_NE(after->pauses(), before->pauses());
    EXPECT_EQ(after->addresses(), before->addresses());
    EXPECT_EQ(after->dkim(), before->dkim());
    EXPECT_EQ(after->dns(), before->dns());
    EXPECT_EQ(after->capacities(), before->capacities());
    EXPECT_EQ(after->pools(), before->pools());
    EXPECT_EQ(after->responses(), before->responses());
    EXPECT_EQ(after->rewrites(), before->rewrites());
    EXPECT_EQ(after->names(), before->names());
    EXPECT_EQ(after->externalmtas(), before->externalmtas());
    EXPECT_EQ(after->mxpatterngroups(), before->mxpatterngroups());
    EXPECT_EQ(after->iprangegroups(), before->iprangegroups());
    EXPECT_EQ(after->errors(), before->errors());
    EXPECT_EQ(after->tokens(), before->tokens());
    EXPECT_EQ(after->suppressions(), before->suppressions());
    EXPECT_EQ(after->notifications(), before->notifications());
    EXPECT_EQ(lines.starting("[Loader] Reloading ", Norvander::Logging::info),
              std::vector<std::string>{"[Loader] Reloading pauses"});
    EXPECT_EQ(lines.starting("[Loader] Done reloading", Norvander::Logging::info).size(), 1u);
}

TEST_P(LoaderTest, RequestsDuringALoadMergeIntoOneFollowUpStartedAfterTheFinishedLoadIsDelivered)
{
    auto file = config();
    auto subject = loader(*file);
    recorder.take();
    Gate gate, followUp;
    recorder.hook = [&](uint32_t flag, Database::Load &)
    {
        if (flag == UpdateFlag::dns) gate.wait();
    };
    subject->reload(UpdateFlag::dns);
    ASSERT_TRUE(gate.reached());
    subject->reload(UpdateFlag::pools);
    subject->reload(UpdateFlag::pauses);
    EXPECT_EQ(lines.starting("[Loader] enqueued ", Norvander::Logging::info),
              (std::vector<std::string>{
                  "[Loader] enqueued pools to be loaded later (all enqueued: pools)",
                  "[Loader] enqueued pauses to be loaded later (all enqueued: pools, pauses)",
              }));
    // the follow-up waits at the gate too: the finished load must be delivered without it
    recorder.hook = [&](uint32_t flag, Database::Load &)
    {
        if (flag == UpdateFlag::pools) followUp.wait();
    };
    gate.open();

    ASSERT_TRUE(runUntil(loop, [&] { return !delivered.snapshots.empty(); }));
    ASSERT_TRUE(followUp.reached());
    ASSERT_EQ(delivered.snapshots.size(), 1u);
    EXPECT_EQ(delivered.snapshots[0]->dns(), subject->records().dns.load());
    followUp.open();
    ASSERT_TRUE(runUntil(loop, [&] { return delivered.snapshots.size() == 2; }));
    EXPECT_EQ(recorder.flags(), (std::vector<uint32_t>{0x4, 0x10, 0x800}));
    EXPECT_EQ(delivered.snapshots[1], subject->snapshot());
    EXPECT_EQ(delivered.snapshots[1]->pools(), subject->records().pools.load());
    EXPECT_EQ(lines.starting("[Loader] Reloading ", Norvander::Logging::info),
              (std::vector<std::string>{"[Loader] Reloading dns", "[Loader] Reloading pools, pauses"}));
    // nothing else is left to deliver
    EXPECT_FALSE(runUntil(
        loop, [&] { return delivered.snapshots.size() > 2; }, 0.2));
}

TEST_P(LoaderTest, AFailingGroupKeepsTheEarlierOnesAndDeliversNothing)
{
    auto file = config();
    auto subject = loader(*file);
    recorder.take();
    auto before = subject->snapshot();
    recorder.hook = [](uint32_t flag, Database::Load &)
    {
        if (flag == UpdateFlag::capacities) throw std::runtime_error("no capacities today");
    };
    subject->reload(UpdateFlag::all);
    ASSERT_TRUE(failed(1));
    EXPECT_EQ(recorder.flags(), (std::vector<uint32_t>{0x1, 0x4, 0x8}));
    EXPECT_TRUE(delivered.snapshots.empty());
    EXPECT_EQ(subject->snapshot(), before);
    EXPECT_EQ(lines.starting("[Loader] database error: ", Norvander::Logging::warning),
              std::vector<std::string>{"[Loader] database error: no capacities today"});
    EXPECT_TRUE(lines.starting("[Loader] Done reloading", Norvander::Logging::info).empty());
    auto addresses = subject->records().addresses.load();
    auto dns = subject->records().dns.load();
    EXPECT_NE(addresses, before->addresses());
    EXPECT_NE(dns, before->dns());
    EXPECT_EQ(subject->records().capacities.load(), before->capacities());

    recorder.hook = nullptr;
    subject->reload(UpdateFlag::pauses);
    ASSERT_TRUE(runUntil(loop, [&] { return delivered.snapshots.size() == 1; }));
    EXPECT_EQ(delivered.snapshots[0]->addresses(), addresses);
    EXPECT_EQ(delivered.snapshots[0]->dns(), dns);
    EXPECT_EQ(delivered.snapshots[0]->capacities(), before->capacities());
}

TEST_P(LoaderTest, AnyOtherExceptionIsLoggedAndTheLoaderGoesOn)
{
    auto file = config();
    auto subject = loader(*file);
    auto before = subject->snapshot();
    const struct
    {
        std::function<void()> thrower;
        const char *line;
    } cases[] = {
        {[] { throw std::logic_error("not a runtime error"); }, "[Loader] database error: not a runtime error"},
        {[] { throw 42; }, "[Loader] database error: unknown exception"},
    };
    size_t n = 0;
    for (const auto &c : cases)
    {
        recorder.hook = [&](uint32_t, Database::Load &) { c.thrower(); };
        subject->reload(UpdateFlag::tokens);
        ASSERT_TRUE(failed(++n));
        EXPECT_TRUE(delivered.snapshots.empty());
        EXPECT_EQ(subject->snapshot(), before);
        auto errors = lines.starting("[Loader] database error: ", Norvander::Logging::warning);
        ASSERT_EQ(errors.size(), n);
        EXPECT_EQ(errors.back(), c.line);
    }
}

TEST_P(LoaderTest, AfterStopAReloadReadsButDeliversNothing)
{
    auto file = config();
    auto subject = loader(*file);
    recorder.take();
    subject->stop();
    subject->reload(UpdateFlag::pools);
    ASSERT_TRUE(
        runUntil(loop, [&] { return !lines.starting("[Loader] Done reloading", Norvander::Logging::info).empty(); }));
    EXPECT_EQ(recorder.flags(), std::vector<uint32_t>{UpdateFlag::pools});
    // the completion still runs and joins the thread; the destructor must not wait
    EXPECT_FALSE(runUntil(
        loop, [&] { return !delivered.snapshots.empty(); }, 0.2));
    EXPECT_NE(subject->snapshot()->pools(), nullptr);
}

TEST_P(LoaderTest, AFailingFirstLoadThrowsFromTheConstructor)
{
    auto file = config();
    recorder.hook = [](uint32_t flag, Database::Load &)
    {
        if (flag == UpdateFlag::pools) throw std::runtime_error("pools are broken");
    };
    EXPECT_THROW(
        try { loader(*file); } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "pools are broken");
            throw;
        },
        std::runtime_error);
    EXPECT_EQ(recorder.flags(), (std::vector<uint32_t>{0x1, 0x4, 0x8, 0x10}));

    // a database that cannot be reached fails before any group
    recorder.hook = nullptr;
    auto unreachable = build(
        {"--database=postgresql://kestrom:none@127.0.0.1:" + std::to_string(Fixtures::freePorts(1)[0]) + "/kestrom",
         "--rabbitmq-address=" + brokerAddress});
    EXPECT_THROW(loader(*unreachable), std::runtime_error);
    EXPECT_TRUE(recorder.flags().empty());
}

TEST_P(LoaderTest, LoadsSendTheirBrokerWorkAndEndAlsoWithoutABroker)
{
    const auto &broker = Fixtures::RabbitMQ::instance();
    std::string queue = std::string("kestrom-loader-") + GetParam().name;
    std::vector<std::string> outcomes;
    declaring(queue, outcomes);
    auto file = config();
    auto subject = loader(*file);
    EXPECT_EQ(outcomes, std::vector<std::string>{"declared"});
    EXPECT_EQ(broker.ctl("list_queues name | grep -qx " + queue), 0);

    // a broker that does not listen: the load ends all the same
    outcomes.clear();
    auto closed =
        config({"--rabbitmq-address=amqp://guest:guest@127.0.0.1:" + std::to_string(Fixtures::freePorts(1)[0]) + "/"});
    auto without = loader(*closed);
    EXPECT_EQ(outcomes, std::vector<std::string>{"failed"});
    EXPECT_TRUE(without->snapshot());
}

TEST_P(LoaderTest, ATlsBrokerIsVerifiedAsTheVerifyKeySays)
{
    // the fixture's broker presents a certificate of its own making, which no trust store knows
    AMQP::openssl(Norvander::OpenSSL::handle());
    const auto &broker = Fixtures::RabbitMQ::instance();
    const std::string queue = std::string("kestrom-loader-tls-") + GetParam().name;
    std::vector<std::string> outcomes;
    declaring(queue, outcomes);
    const std::string address =
        "--rabbitmq-address=amqps://guest:guest@127.0.0.1:" + std::to_string(broker.tlsPort) + "/";
    for (const auto &[verify, outcome] : {std::pair{"false", "declared"}, std::pair{"true", "failed"}})
    {
        SCOPED_TRACE(std::string("rabbitmq-verify ") + verify);
        outcomes.clear();
        auto file = config({address, std::string("--rabbitmq-verify=") + verify});
        auto subject = loader(*file);
        EXPECT_EQ(outcomes, std::vector<std::string>{outcome});
    }
}

TEST_P(LoaderTest, WatchersNeverKeepTheLoopRunning)
{
    auto file = config();
    recorder.earliest = static_cast<long>(ev_now(loop.loop())) + 3600;
    auto subject = loader(*file);
    // periodic timer, wake-up and an armed scheduler, and still nothing to run for
    EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 0);
    subject->reload(UpdateFlag::pauses);
    ASSERT_TRUE(runUntil(loop, [&] { return delivered.snapshots.size() == 1; }));
    EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 0);
    subject->stop();
    EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 0);
    subject.reset();
    EXPECT_EQ(ev_run(loop.loop(), EVRUN_NOWAIT), 0);
}

TEST_F(LoaderOnSQLite, ATimeToLiveOfZeroReloadsEveryGroupEverySecond)
{
    auto file = config({"--database-ttl=0"});
    EXPECT_EQ(file->database().ttl(), 1);
    // the periodic timer counts from before the first load, which may take longer than a later one
    auto started = std::chrono::steady_clock::now();
    auto subject = loader(*file);
    recorder.take();
    ASSERT_TRUE(runUntil(
        loop, [&] { return delivered.snapshots.size() == 2; }, 5));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
    auto flags = recorder.flags();
    EXPECT_EQ(flags.size(), 2 * loadOrder.size());
    EXPECT_EQ(std::vector<uint32_t>(flags.begin(), flags.begin() + 16), loadOrder);
    EXPECT_EQ(lines.starting("[Loader] Reloading ", Norvander::Logging::info).size(), 2u);
}

TEST_F(LoaderOnSQLite, AnExpiringPauseReloadsThePausesAtItsTime)
{
    auto file = config();
    ev_now_update(loop.loop());
    long at = static_cast<long>(ev_now(loop.loop())) + 1;
    recorder.earliest = at;
    auto subject = loader(*file);
    recorder.take();
    recorder.earliest = 0; // the expired pause is gone after the reload
    ASSERT_TRUE(runUntil(
        loop, [&] { return delivered.snapshots.size() == 1; }, 5));
    EXPECT_GE(static_cast<long>(ev_now(loop.loop())), at);
    auto built = recorder.take();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].flag, UpdateFlag::pauses);
    EXPECT_FALSE(runUntil(
        loop, [&] { return delivered.snapshots.size() > 1; }, 1.2));
}

namespace
{

void run(const Config::File &file, const std::string &text)
{
    Norvander::Sql::Connection connection(file.database().dsn());
    Norvander::Sql::Statement statement(&connection, text);
    ASSERT_TRUE(statement.execute()) << text;
}

void pause(const Config::File &file, int id, long expire)
{
    run(file, "insert into paused (id, server, localip, target, tag, expire) values (" + std::to_string(id) +
                  ", 0, '', 'example.com', '', " + std::to_string(expire) + ")");
}

} // namespace

TEST_P(LoaderTest, AFullReloadFailingAtTheCapacitiesKeepsTheGroupsReadBeforeIt)
{
    auto file = config();
    auto subject = loader(*file);
    recorder.take();
    auto before = subject->snapshot();
    EXPECT_TRUE(before->dns()->entries().empty());

    run(*file, "insert into dns (id, hostname, ip) values (1, 'mx.example.com', '192.0.2.25')");
    run(*file, "insert into capacity (id, name) values (1, 'one')");
    // a host name where the rule needs an address fails the whole group
    run(*file, "insert into capacity_rules (id, pool_id, localip, domain, capacity_id) "
               "values (1, -1, 'mail.example.com', '', 1)");
    subject->reload(UpdateFlag::all);
    ASSERT_TRUE(failed(1));
    EXPECT_EQ(recorder.flags(), (std::vector<uint32_t>{0x1, 0x4, 0x8}));
    EXPECT_TRUE(delivered.snapshots.empty());
    auto dns = subject->records().dns.load();
    ASSERT_EQ(dns->entries().size(), 1u);
    EXPECT_STREQ(::DNS::Printable(dns->entries().begin()->second).data(), "192.0.2.25");
    EXPECT_NE(subject->records().addresses.load(), before->addresses());
    EXPECT_EQ(subject->records().capacities.load(), before->capacities());

    // the next load that succeeds delivers what the failed one stored
    subject->reload(UpdateFlag::tokens);
    ASSERT_TRUE(runUntil(loop, [&] { return delivered.snapshots.size() == 1; }));
    EXPECT_EQ(delivered.snapshots[0]->dns(), dns);
    EXPECT_EQ(delivered.snapshots[0]->capacities(), before->capacities());
}

TEST_P(LoaderTest, TheRewriteGroupBuildsTheRulesOnEveryEngine)
{
    auto file = config();
    auto subject = loader(*file);
    recorder.take();
    EXPECT_TRUE(subject->snapshot()->rewrites()->triggers().empty());

    run(*file, "insert into pools (id, name) values (5, 'five')");
    run(*file, "insert into rewrite_triggers (id, name, tag, pool_id, ip_from, domain, precedence, final, begin, "
               "until, enabled) values (1, 'one', 'news', 5, '', 'example.com', 2, 1, 100, 200, 1)");
    run(*file, "insert into rewrite_triggers (id, precedence, enabled) values (2, 1, 1)");
    run(*file, "insert into rewrite_conditions (id, trigger_id, type, value) values "
               "(1, 1, 'subject-contains', '{\"value\":\"x\"}')");
    run(*file, "insert into rewrite_actions (id, trigger_id, action, value, precedence, begin, until) values "
               "(1, 1, 'addtag', '{\"tag\":\"b\"}', 2, 0, 0), (2, 1, 'setpool', '{\"pool\":\"five\"}', 1, 5, 6)");
    subject->reload(UpdateFlag::rewrites);
    ASSERT_TRUE(runUntil(loop, [&] { return delivered.snapshots.size() == 1; }));
    const auto &rules = *delivered.snapshots[0]->rewrites();
    ASSERT_EQ(rules.triggers().size(), 2u);
    const auto &trigger = *rules.triggers()[1];
    EXPECT_STREQ(trigger.domain().ascii(), "example.com");
    EXPECT_TRUE(trigger.final());
    EXPECT_FALSE(trigger.simple());
    EXPECT_EQ(trigger.conditions().size(), 1u);
    ASSERT_EQ(trigger.actions().size(), 2u);
    EXPECT_EQ(trigger.actions()[0]->begin(), 5) << "in precedence order";
    EXPECT_EQ(trigger.actions()[1]->begin(), 0);
    EXPECT_EQ(rules.fingerprint().count(), 4u) << "two triggers and two actions";
}

TEST_P(LoaderTest, TheEarliestPauseExpirySchedulesThePausesAndASoonerOneMovesItEarlier)
{
    auto file = config();
    ev_now_update(loop.loop());
    long now = static_cast<long>(ev_now(loop.loop()));
    // no pause expires: nothing is scheduled
    pause(*file, 1, 0);
    auto subject = loader(*file);
    EXPECT_EQ(subject->scheduler().target(), 0);

    pause(*file, 2, now + 3600);
    run(*file, "insert into paused (id, server, localip, target, tag, expire) values (3, " +
                   std::to_string(file->database().identifier().value()) + ", '', 'example.org', '', " +
                   std::to_string(now + 7200) + ")");
    subject->reload(UpdateFlag::pauses);
    ASSERT_TRUE(runUntil(loop, [&] { return delivered.snapshots.size() == 1; }));
    EXPECT_NEAR(subject->scheduler().target(), now + 3600, 1.0);

    // a pause of this server alone that expires sooner
    run(*file, "insert into paused (id, server, localip, target, tag, expire) values (4, " +
                   std::to_string(file->database().identifier().value()) + ", '', 'example.net', '', " +
                   std::to_string(now + 600) + ")");
    subject->reload(UpdateFlag::pauses);
    ASSERT_TRUE(runUntil(loop, [&] { return delivered.snapshots.size() == 2; }));
    EXPECT_NEAR(subject->scheduler().target(), now + 600, 1.0);
    EXPECT_NEAR(subject->scheduler().armed(), now + 600, 1.0);
    EXPECT_EQ(subject->records().pauses.load()->serverPauses().size(), 2u);
}

namespace
{

struct Reloads : Database::Reloadable
{
    std::vector<uint32_t> flags;
    void reload(const UpdateFlag &flag) override { flags.push_back(flag.mask()); }
};

} // namespace

TEST(ReloadScheduler, TargetsArmOnlyWhenEarlierAndZeroFiresWithoutAReload)
{
    ThreadLoop loop;
    Reloads reloads;
    Database::ReloadScheduler scheduler(&loop, UpdateFlag::pauses, &reloads);
    double now = ev_now(loop.loop());
    EXPECT_EQ(scheduler.target(), 0);
    EXPECT_NEAR(scheduler.armed(), now + 60, 0.001);

    long whole = static_cast<long>(now);
    scheduler.schedule(whole + 30);
    EXPECT_EQ(scheduler.target(), whole + 30 - static_cast<double>(whole) + now);
    EXPECT_EQ(scheduler.armed(), scheduler.target()) << "earlier than the minute: re-armed";
    scheduler.schedule(whole + 40);
    EXPECT_EQ(scheduler.armed(), whole + 30 - static_cast<double>(whole) + now) << "later: the armed wake-up stays";
    EXPECT_EQ(scheduler.target(), whole + 40 - static_cast<double>(whole) + now);
    scheduler.schedule(whole + 10);
    EXPECT_EQ(scheduler.armed(), scheduler.target());

    scheduler.schedule(0);
    EXPECT_EQ(scheduler.target(), 0);
    ASSERT_TRUE(runUntil(
        loop, [&] { return scheduler.armed() == 0; }, 2));
    EXPECT_TRUE(reloads.flags.empty());
    scheduler.schedule(-5);
    EXPECT_TRUE(runUntil(
        loop, [&] { return scheduler.armed() == 0; }, 2));
    EXPECT_TRUE(reloads.flags.empty());

    // a target already reached fires at once, with the scheduler's flag
    scheduler.schedule(whole);
    ASSERT_TRUE(runUntil(
        loop, [&] { return !reloads.flags.empty(); }, 2));
    EXPECT_EQ(reloads.flags, std::vector<uint32_t>{UpdateFlag::pauses});
}

// One outgoing connection between the main loop and its SMTP worker, driven by a scripted session: the flag words
// and their wake-ups, the lifecycle from created to destroyed, the worker's timer, the results the session's
// reports append to the message, and whether an open connection may carry a message.
#include "../database/lines.h"
#include "capacity/reduced.h"
#include "capacity/setting.h"
#include "email/smarthost.h"
#include "foundation/event/watcher.h"
#include "global/log.h"
#include "identifier/expirabledomain.h"
#include "network/loop.h"
#include "network/recorder.h"
#include "network/tcpsocket.h"
#include "openssl/sslcontext.h"
#include "openssl/tlspeers.h"
#include "rabbitmq/hub.h"
#include "responses/matches.h"
#include "responses/pattern.h"
#include "result/failure.h"
#include "smtp/answer.h"
#include "smtp/credentials.h"
#include "smtp/features.h"
#include "sql/resultimpl.h"
#include "sql/row.h"
#include "status/base/deliverable.h"
#include "status/base/tags.h"
#include "status/clock.h"
#include "status/domains/domain.h"
#include "status/domains/domaingroup.h"
#include "status/domains/ip.h"
#include "status/doubles/journal.h"
#include "status/mtas/mta.h"
#include "status/mtas/mtadomaingroup.h"
#include "status/mtas/mtainfo.h"
#include "status/mtas/mtaip.h"
#include "status/outcomes.h"
#include "status/pipes/pipe.h"
#include "status/pipes/smtpsession.h"
#include "status/pools/pool.h"
#include "status/pools/pooldomaingroup.h"
#include "status/queues/fracturedqueue.h"
#include "status/queues/queue.h"
#include "status/quiet.h"
#include "status/root/root.h"
#include "status/scriptedsession.h"
#include "status/security/certificate.h"
#include "status/security/cipher.h"
#include "status/settings.h"
#include "threads/connections.h"
#include "threads/context.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Status
{

/// The worker side's private state that the tests look at or provoke.
class PipeProbe
{
public:
    // A timer that belongs to no loop counts as not running, so this tells whether the worker has
    // armed it.
    static bool running(const Pipe *pipe) { return pipe->_timer.loop() != nullptr; }
    static double remaining(const Pipe *pipe) { return pipe->_timer.remaining(); }
    static Pipe::Timeout reason(const Pipe *pipe) { return pipe->_reason; }
    // Takes the raw bit rather than the enumerator, so a test can raise a report that Pipe doesn't
    // know.
    static void report(Pipe *pipe, uint8_t bit) { pipe->report(static_cast<Pipe::Report>(bit)); }
    // As with report(), the reason may be a number that no enumerator names; the timer is then
    // armed with it like with a valid one.
    static void timeout(Pipe *pipe, double seconds, uint8_t reason)
    {
        pipe->setTimeout(seconds, static_cast<Pipe::Timeout>(reason));
    }
};

} // namespace Status

namespace
{

using Status::Pipe;
using Status::PipeProbe;
using Tests::Factory;
using Tests::Reply;
using Tests::Settings;
using Tests::Worker;
using State = Status::Pipe::Status;
using Strings = std::vector<std::string>;

// The fixture's loop, its workers and its messages all start from this instant. That makes time
// differences exact: a connect time of `now + 30` leaves 30 seconds on the worker's timer.
constexpr double now = double(Settings::now);
// Both addresses come from blocks reserved for documentation. The local one must return as "from"
// and the remote one as "to" in each failure result.
const Norvander::Dns::IpAddress local("192.0.2.10", false);
const Norvander::Dns::IpAddress remote("198.51.100.25", false);

// Holds one complete main side: a root, an MTA, a remote IP, the pair of both and a domain group
// for one.test. An unthreaded Worker does its work only inside pump(), so a test can look at the
// state between a call on the main side and the worker's reaction to it. A threaded one runs by
// itself and is awaited with until().
class PipeTest : public testing::Test
{
protected:
    /// One settings database for every test: making one takes long.
    static void SetUpTestSuite()
    {
        // The short DNS timeout keeps settle() quick, since the lookups made by the fixture's
        // objects get no answer.
        settings = new Settings(std::vector<std::string>{"--dns-nameserver=127.0.59.250", "--dns-timeout=0.05"});
        // the flood responses that the connections' pairs find in the settings
        settings->exec("insert into flood_responses (id, name, type, pattern, pause, duration) values "
                       "(5, 'slow', 'substr', 'slow', 60, 600), (6, 'fast', 'substr', 'fast', 60, 600)");
        // no queue maximum: what a connection gives back stays in memory rather than parked on a broker
        settings->capacity(1, 0, {{"maxqueue", "0"}});
        // The rule points one.test, the name of the fixture's domain group, to capacity 1, so that
        // the setting above reaches the group under test.
        settings->exec("insert into capacity_rules (id, pool_id, localip, domain, capacity_id) values "
                       "(1, -1, '', 'one.test', 1)");
    }
    // Runs once after the last test of the suite, when no fixture uses the database any more.
    static void TearDownTestSuite()
    {
        delete settings;
        settings = nullptr;
    }

    // Each object takes plain pointers to the ones made before it, so the order of these lines is
    // fixed and TearDown() has to take them apart from the other end.
    void SetUp() override
    {
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, *settings->config);
        connections = std::make_unique<Smtp::Connections>(&loop, settings->config->smtp(), &quiet);
        root = std::make_unique<Status::Root>(&loop, hub.get(), connections.get(), *settings->config,
                                              settings->snapshot(), nullptr, nullptr);
        Tests::unmachined(*root, loop);
        auto info = std::make_shared<Status::MtaInfo>(local, Norvander::Dns::Hostname("mta.one.test", false), false);
        mta = std::make_unique<Status::Mta>(root.get(), local, info, nullptr);
        ip = std::make_unique<Status::Ip>(root.get(), remote);
        pair = std::make_unique<Status::MtaIp>(root.get(), mta.get(), ip.get());
        destination = std::make_unique<Status::DomainGroup>(root.get(), Norvander::Dns::Hostname("one.test"),
                                                            Identifier::ExpirableDomain(), nullptr);
        group = mta->domaingroup(destination.get(), true);
        pair->add(group);
        domain = std::make_unique<Status::Domain>(root.get(), Norvander::Dns::Hostname("one.test", false), false);
        // The lookups have to end before the domain gets its group, so that none of them finishes
        // in the middle of a test. This also sets the loop's clock back to `now`.
        settle();
        domain->install(destination.get());
        // The factory and the journal are reached through free functions and outlive a fixture.
        // Each test therefore points the factory at its own script and empties the journal, or it
        // would see the calls of the test before.
        Tests::factory().script = &script;
        Smtp::Session::install(&Tests::factory());
        Doubles::journal().clear();
    }

    // Takes the main side down in the order of dependence: first the connections, then the queued
    // messages, then the objects from the pair up to the root. An object that others hold by plain
    // pointer goes after those others.
    void TearDown() override
    {
        // closeall() only asks for the end. A pipe lives on until its worker has reported destroy,
        // so every worker is pumped once more before the workers themselves are dropped.
        pair->pipes().closeall();
        for (auto &made : workers)
            made->pump(loop);
        workers.clear();
        // Messages given back still carry the plain pointer to `domain` that deliverable() put
        // into them, so they leave the queue before the domain is destroyed.
        destination->queue().mainQueue().release(false);
        // The pool's map is keyed by the group's address; the entry goes while that address is
        // still valid.
        mta->pool()->domaingroups().map().erase(destination.get());
        pair.reset();
        // the pair's paused test made the pool's pair with the remote IP
        mta->pool()->ips().map().erase(ip.get());
        // Only now, as the pair was built with plain pointers to this IP and to the MTA.
        ip.reset();
        mta.reset();
        // Lookups still running end here, while the domain and the root with its resolver exist.
        settle();
        domain.reset();
        destination.reset();
        root.reset();
    }

    /// The lookups in flight end (nothing listens where they ask).
    void settle()
    {
        // ev_time() reads the system clock, not the loop's scripted one. It limits the waiting to
        // about five seconds of real time should a lookup stay active.
        double deadline = ev_time() + 5;
        while (root->dns()->active() > 0 && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
        // Running the loop moves its time on to the system's, so the scripted time is set again;
        // the tests compare against `now`.
        loop.at(now);
    }

    // The vector holds pointers, so a reference returned here stays valid when later calls make
    // the vector grow. The worker lives until TearDown().
    Worker &worker(bool threaded = false)
    {
        workers.push_back(std::make_unique<Worker>(settings->config->smtp(), now, threaded));
        return *workers.back();
    }

    // Gives write access to the limits the group itself reads, so a test can change one without
    // another database row or settings snapshot. The tests set a limit before they make the
    // connection it should govern.
    Capacity::Connection &limits() { return const_cast<Capacity::Setting &>(group->capacity()).connection; }

    // `extra` is pasted in front of the closing brace, so it has to be empty or start with a
    // comma: `, "pool": "default"` adds a pool member after "security". Each call makes a new
    // message with the next serial number, and the result refers to the fixture's domain without
    // owning it.
    Email::Deliverable deliverable(const char *extra = "")
    {
        std::string record =
            std::string(R"({"recipient": "a@one.test", "tags": ["a"], "security": "opportunistic")") + extra + "}";
        auto message =
            std::make_shared<Email::Message>(&outcomes, settings->config->rabbit(), settings->config->email(), now,
                                             Norvander::JSON::parse(record.c_str()), ++serial, 0);
        return Email::Deliverable(message, domain.get());
    }

    // The default text parses to JSON null, which stands for no smarthost; pipe() uses it when the
    // caller names none.
    Email::Smarthost smarthost(const char *json = "null")
    {
        return Email::Smarthost(Norvander::JSON::parse(json), settings->config->email());
    }

    /// A connection of the pair, connecting no earlier than `time`, with `queued` messages waiting for it; handed
    /// to the worker as its creator does.
    Pipe *pipe(Worker &on, double time, const std::vector<Email::Deliverable> &queued = {},
               const Email::Smarthost *host = nullptr)
    {
        // No test owns the pipe or deletes it: it ends with its worker's destroy report. The
        // returned pointer must not be used once a close or a loss has been pumped.
        auto *made = new Pipe(root.get(), mta->info(), pair.get(), time, Norvander::Dns::Hostname("mx.one.test"),
                              host != nullptr ? *host : smarthost(), group, Status::Tags());
        // The pair has to know the connection before the worker starts, because the reports that
        // follow change the pair's counts and its list.
        pair->pipes().add(made);
        for (const auto &deliverable : queued)
            made->append(deliverable);
        // Posted last, when the queued messages are already in place: from here on the worker may
        // open the connection and ask for the first of them. Both captures must outlive the posted
        // call.
        on.post([&on, made] { made->process(&on); });
        return made;
    }

    /// What came back to the domain group: put back at once (its own queue, since no connection takes it here), or
    /// later (a message of the default pool goes to the front of that pool's queue towards the group).
    static std::vector<const Email::Message *> held(const Status::Queue &queue)
    {
        // Addresses are enough here, since the tests compare them with messages they still hold.
        // They are listed from the front of the queue to its back.
        std::vector<const Email::Message *> result;
        for (const auto &deliverable : queue.messages())
            result.push_back(deliverable.message().get());
        return result;
    }
    // When several messages are each put to the front, the one given back first stands last in
    // this list.
    std::vector<const Email::Message *> atOnce() const { return held(destination->queue().mainQueue()); }
    // Looks only at the pool named "default", so a test that expects its message here gives it
    // that pool.
    std::vector<const Email::Message *> later() const
    {
        return held(root->pool("default")->domaingroup(destination.get())->queue());
    }

    // The array that the connection's reports append to. The tests count on size 0 for a message
    // that has no result yet.
    static Norvander::JSON::Value results(const Email::Deliverable &deliverable)
    {
        return deliverable.message()->record.value()["results"];
    }

    // Declared first and so destroyed last: the hub, the connections and the root all take its
    // address.
    Tests::Clock loop{now};
    Tests::QuietConnections quiet;
    RabbitMQTest::Application application;
    // Shared by all tests of the suite. Rows that a test adds stay for the next ones unless it
    // deletes them.
    static Settings *settings;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    std::unique_ptr<Smtp::Connections> connections;
    std::unique_ptr<Status::Root> root;
    std::unique_ptr<Status::Mta> mta;
    std::unique_ptr<Status::Ip> ip;
    std::unique_ptr<Status::MtaIp> pair;
    std::unique_ptr<Status::DomainGroup> destination;
    // Obtained from the MTA in SetUp() and not owned here, so it must not be used after `mta` is
    // reset.
    Status::MtaDomainGroup *group = nullptr;
    std::unique_ptr<Status::Domain> domain;
    Tests::Outcomes outcomes;
    unsigned long serial = 0;
    Tests::Script script;
    // Declared after everything a worker's posted calls touch. TearDown() empties it once the
    // connections have ended.
    std::vector<std::unique_ptr<Worker>> workers;
};

Settings *PipeTest::settings = nullptr;

} // namespace

namespace
{

// Each side has a flag word, and a wake-up is queued only when a bit changes from clear to set.
// `transfers` counts the wake-ups towards the worker, `reports` those towards the main loop. Here
// connect is the first transfer, deliver the second although it is set twice, and close the third.
TEST_F(PipeTest, WakeUpsEqualTheBitsSetAndTheLowestPendingBitGoesFirst)
{
    Worker &on = worker();
    Pipe *connection = pipe(on, now - 1);
    on.pump(loop);
    ASSERT_EQ(connection->state(), State::idle);
    EXPECT_EQ(on.transfers, 1u) << "connect";
    EXPECT_EQ(on.reports, 2u) << "awake, ready";

    ASSERT_TRUE(connection->send(deliverable(), Status::Tags(), now));
    connection->transfer(Pipe::Instruction::deliver);
    EXPECT_EQ(on.transfers, 2u) << "a bit already set queues no second wake-up";
    // Not pumped in between on purpose: deliver and close are now pending together, and the order
    // in which the worker takes them becomes visible in the session's calls.
    pair->pipes().close(connection);
    EXPECT_EQ(on.transfers, 3u);
    on.pump(loop);
    EXPECT_EQ(script.taken(), (Strings{"create", "send", "close"})) << "deliver before close";
    EXPECT_EQ(on.reports, 3u) << "and destroy, the worker's last report";
    EXPECT_EQ(connections->outgoing(), 0u) << "the pipe is gone";
    EXPECT_EQ(group->live(), 0u);
}

// The main side learns of its worker from the awake report. A close before that can only change
// the state; the instruction follows as the answer to the report, and the connection still leaves
// the counts through the worker's destroy report.
TEST_F(PipeTest, ClosedBeforeItsWorkerWokeItEndsWithoutASession)
{
    Worker &on = worker();
    Pipe *connection = pipe(on, now - 1);
    EXPECT_EQ(connections->outgoing(), 1u);
    EXPECT_EQ(group->live(), 1u);
    pair->pipes().close(connection);
    EXPECT_EQ(connection->state(), State::closed);
    EXPECT_EQ(on.transfers, 0u) << "no instruction before the worker is known";
    on.pump(loop);
    EXPECT_EQ(on.transfers, 1u) << "the awake report is answered with close";
    EXPECT_TRUE(script.taken().empty()) << "no session was made";
    EXPECT_EQ(connections->outgoing(), 0u);
    EXPECT_EQ(group->live(), 0u);
}

// The one timer serves two purposes, told apart by the stored reason: waiting for the connect
// time, or limiting how long an open connection stays idle. A connect time in the past connects at
// once, so the timer is found armed for the idle time.
TEST_F(PipeTest, TheWorkerTimerConnectsLaterAndWaitsForTheIdleTime)
{
    struct Case
    {
        const char *what;
        // Seconds from `now`; a negative value means the connect time has already passed.
        double connect;
        // Zero doesn't mean closing at once: the timer then runs for 3600 seconds.
        double maxidle;
        Pipe::Timeout reason;
        double seconds;
    };
    const Case cases[] = {
        {"connect 30 s ahead", 30, 2, Pipe::Timeout::connect, 30},
        {"connect time in the past, idle time 0 is an hour", -1, 0, Pipe::Timeout::idle, 3600},
        {"idle time 120", -1, 120, Pipe::Timeout::idle, 120},
    };
    for (const auto &row : cases)
    {
        script.calls.clear();
        // Set before the pump, since the idle timer is armed while the worker is being pumped.
        limits().connection_maxidletime = row.maxidle;
        Worker &on = worker();
        Pipe *connection = pipe(on, now + row.connect);
        on.pump(loop);
        // With 30 seconds to go no session exists yet; otherwise the only call so far is "create".
        EXPECT_EQ(script.taken().size(), row.connect > 0 ? 0u : 1u) << row.what;
        EXPECT_TRUE(PipeProbe::running(connection)) << row.what;
        EXPECT_EQ(PipeProbe::reason(connection), row.reason) << row.what;
        EXPECT_NEAR(PipeProbe::remaining(connection), row.seconds, 0.01) << row.what;
        // In the first row this closes a connection that never opened, so the final count also
        // covers an end during the wait for the connect time.
        pair->pipes().close(connection);
        on.pump(loop);
    }
    EXPECT_EQ(connections->outgoing(), 0u);
}

// With a limit of 1 the first delivery uses up the connection: the worker closes the session by
// itself and the pair loses the pipe. A limit of 0 means no limit, and the same delivery leaves
// the connection idle and open.
TEST_F(PipeTest, AConnectionAtItsMessageLimitClosesAndIsLostToItsPair)
{
    for (int maxmessages : {1, 0})
    {
        script.calls.clear();
        limits().connection_maxmessages = maxmessages;
        Worker &on = worker();
        // The copy that goes to the connection shares the Email::Message with this one, so results
        // appended there can be read here afterwards, even when the pipe is gone.
        Email::Deliverable message = deliverable();
        Pipe *connection = pipe(on, now - 1, {message});
        on.pump(loop);
        Norvander::JSON::Value delivered = results(message).get(0);
        EXPECT_EQ(delivered["code"].numeric(), 250) << maxmessages;
        EXPECT_STREQ(delivered["description"].c_str(), "Ok: queued as 4F2A") << maxmessages;
        EXPECT_TRUE(delivered["dsn"].boolean()) << maxmessages;
        if (maxmessages == 1)
        {
            EXPECT_EQ(script.taken(), (Strings{"create", "send", "close"}));
            EXPECT_EQ(pair->pipes().connections(), 0u) << "onLost, not onIdle";
            EXPECT_EQ(connections->outgoing(), 0u);
        }
        else
        {
            EXPECT_EQ(script.taken(), (Strings{"create", "send"}));
            ASSERT_EQ(pair->pipes().connections(), 1u) << "no limit: idle again";
            EXPECT_EQ(connection->state(), State::idle);
            // Counts messages handed to the connection; this is the number that the message limit
            // is held against.
            EXPECT_EQ(connection->handed(), 1u);
        }
    }
}

// connections() drops with the close, but sockets() only with the end of the session. The limit
// goes by the second: the remote side still sees an open connection, and a new one now would
// exceed what it permits.
TEST_F(PipeTest, AClosedConnectionCountsAgainstTheLimitsUntilItsSessionEnded)
{
    Worker &on = worker();
    Pipe *connection = pipe(on, now - 1);
    on.pump(loop);
    ASSERT_EQ(connection->state(), State::idle);
    auto &setting = const_cast<Capacity::Setting &>(group->capacity());
    // One connection allowed and one open, so the idle connection alone already makes the pair
    // refuse another.
    setting.ip.maxconnections = 1;
    ASSERT_FALSE(pair->mayConnect(setting));

    pair->pipes().close(connection);
    EXPECT_EQ(pair->pipes().connections(), 0u);
    EXPECT_EQ(pair->pipes().sockets(), 1u) << "the session still says QUIT";
    EXPECT_FALSE(pair->mayConnect(setting));
    EXPECT_TRUE(pair->used());
    on.pump(loop);
    EXPECT_EQ(pair->pipes().sockets(), 0u);
    EXPECT_TRUE(pair->mayConnect(setting));
}

// There is one slot for the message in hand, and only an idle connection takes one. A refused call
// must change nothing, which is why time() and handed() are checked again after it.
TEST_F(PipeTest, SendIsRefusedUnlessIdleWithAnEmptySlot)
{
    Worker &on = worker();
    Pipe *connection = pipe(on, now - 1);
    EXPECT_FALSE(connection->send(deliverable(), Status::Tags(), now)) << "created";
    on.pump(loop);
    // Reports nothing back, so a started delivery would stay unfinished.
    script.send = [](Smtp::Sender *, Worker *) {};
    // The time may lie ahead. The connection is taken at once and carries `now + 5` as its time,
    // while the worker calls idle(5) on the session and keeps the message until then.
    ASSERT_TRUE(connection->send(deliverable(), Status::Tags(), now + 5));
    EXPECT_EQ(connection->state(), State::delivering);
    EXPECT_DOUBLE_EQ(connection->time(), now + 5);
    EXPECT_FALSE(connection->send(deliverable(), Status::Tags(), now + 9)) << "delivering, slot full";
    EXPECT_DOUBLE_EQ(connection->time(), now + 5);
    EXPECT_EQ(connection->handed(), 1u);
    on.pump(loop);
    EXPECT_EQ(script.taken(), (Strings{"create", "idle(5)"})) << "the message waits on the worker for its time";
    pair->pipes().close(connection);
    EXPECT_FALSE(connection->send(deliverable(), Status::Tags(), now)) << "closed";
    on.pump(loop);
    EXPECT_TRUE(atOnce().empty()) << "a closed pipe releases its message without putting it back";
    EXPECT_TRUE(later().empty());
}

// Each message goes to the front of the queue in turn, starting with the head. For messages 0, 1,
// 2 the queue becomes 0, then 1 0, then 2 1 0, so the expected list is the reverse of the order
// they waited in.
TEST_F(PipeTest, DestroyingAPipePutsItsQueuedMessagesBackHeadFirst)
{
    Worker &on = worker();
    std::vector<Email::Deliverable> queued = {deliverable(), deliverable(), deliverable()};
    Pipe *connection = pipe(on, now - 1, queued);
    pair->pipes().close(connection);
    on.pump(loop);
    // Each is offered at once and, taken by no connection here, goes to the front of the group's queue.
    EXPECT_EQ(atOnce(), (std::vector<const Email::Message *>{queued[2].message().get(), queued[1].message().get(),
                                                             queued[0].message().get()}));
    EXPECT_TRUE(later().empty());
}

// Values outside the known ones are only logged on either side. The connection must stay idle, so
// that a stray bit can't cost it its session.
TEST_F(PipeTest, UnknownBitsAndTimerReasonsAreLogged)
{
    DatabaseTest::Lines lines;
    Worker &on = worker();
    Pipe *connection = pipe(on, now - 1);
    on.pump(loop);
    connection->transfer(static_cast<Pipe::Instruction>(16));
    // Reports are raised on the worker's side, so the call is posted there instead of being made
    // from the test directly.
    on.post([connection] { PipeProbe::report(connection, 32); });
    on.post(
        [connection]
        {
            // The 60 seconds never pass: onExpired() is called by hand right after the reason is
            // stored.
            PipeProbe::timeout(connection, 60, 7);
            connection->onExpired();
        });
    on.pump(loop);
    EXPECT_EQ(lines.starting("message appears in child thread with status ", Norvander::Logging::warning),
              Strings{"message appears in child thread with status 16"});
    EXPECT_EQ(lines.starting("Pipe::report with status ", Norvander::Logging::warning),
              Strings{"Pipe::report with status 2"});
    EXPECT_EQ(lines.starting("onExpired with reason ", Norvander::Logging::warning),
              Strings{"onExpired with reason 7"});
    EXPECT_EQ(connection->state(), State::idle) << "and nothing else happens";
}

} // namespace

namespace
{

/// A flood response row with this id.
std::unique_ptr<Capacity::Reduced> flood(uint32_t id)
{
    // Names and fields belong together by position, and the flag vector needs one entry per field.
    // Going through a copied result gives the object its values by the same route as a database
    // row.
    std::vector<std::string> names = {"id", "type", "pattern", "pause", "duration", "name"};
    // All rows carry the name "flood" here, whereas the log line of the flood test shows 'fast'
    // for id 6. The pair thus finds the name in the settings by the id, and the id is what matters
    // in this row.
    std::vector<std::string> fields = {std::to_string(id), "substr", "slow", "60", "600", "flood"};
    auto result = std::make_shared<Norvander::Sql::CopiedResult>(names);
    result->append(fields, std::vector<bool>(fields.size(), false));
    return std::make_unique<Capacity::Reduced>(Norvander::Sql::Row(result, 0));
}

// Needs at least one result; with an empty array the index would become -1.
Norvander::JSON::Value last(const Norvander::JSON::Value &results)
{
    return results.get(static_cast<int>(results.size() - 1));
}

// A JSON null has no C string, and a std::string can't be built from a null pointer. Such a value
// becomes the word "null", so a failed comparison prints something readable.
std::string text(const Norvander::JSON::Value &value)
{
    return value.c_str() != nullptr ? value.c_str() : "null";
}

// The session can report a failure in three forms: as an internal code, as a server reply, or as a
// text with its length. Each has to end up as a result on the message in hand, with the state and
// type it was given.
TEST_F(PipeTest, EachFailureFormIsAppendedToTheMessageInHand)
{
    struct Case
    {
        const char *what;
        std::function<void(Smtp::Sender *)> error;
        const char *state;
        const char *type;
        // Zero means that the row expects no code, and none is compared.
        int64_t code;
        // The word "null" switches this comparison off.
        const char *description;
    };
    const Case cases[] = {
        {"internal code",
         [](Smtp::Sender *s) { s->onError(nullptr, Result::State::Data, Result::Internal::ResponseTimeout); }, "data",
         "timeout", 0, "null"},
        {"reply",
         [](Smtp::Sender *s)
         {
             // The reply lives only for this call, so the connection has to take what it needs
             // before onError() returns. Of "550 5.1.1 No such user" the code becomes 550 and the
             // description only the words after the enhanced status.
             Reply reply("550 5.1.1 No such user");
             s->onError(nullptr, Result::State::Rcptto, Result::Type::Error, reply.multiline);
         },
         "rcptto", "error", 550, "No such user"},
        {"text",
         [](Smtp::Sender *s) { s->onError(nullptr, Result::State::Data, Result::Type::Invalid, "no body here", 7); },
         "data", "invalid", 0, "no body"},
    };
    for (const auto &row : cases)
    {
        script.calls.clear();
        script.send = [&row](Smtp::Sender *sender, Worker *)
        {
            // onError() records the failure and onInvalid() then says that this message is
            // finished while the connection is still good. That leads to "reset" instead of
            // "close".
            row.error(sender);
            sender->onInvalid(nullptr);
        };
        Worker &on = worker();
        Email::Deliverable message = deliverable();
        Pipe *connection = pipe(on, now - 1, {message});
        on.pump(loop);
        Norvander::JSON::Value failure = last(results(message));
        EXPECT_EQ(text(failure["state"]), row.state) << row.what << ": " << failure.str();
        EXPECT_EQ(text(failure["result"]), row.type) << row.what;
        if (row.code != 0)
        {
            EXPECT_EQ(failure["code"].numeric(), row.code) << row.what;
        }
        if (std::string(row.description) != "null")
        {
            EXPECT_EQ(text(failure["description"]), row.description) << row.what;
        }
        EXPECT_EQ(text(failure["from"]), "192.0.2.10") << row.what;
        EXPECT_EQ(text(failure["to"]), "198.51.100.25") << row.what;
        EXPECT_EQ(script.taken(), (Strings{"create", "send", "reset"})) << row.what << ": RSET and go on";
        EXPECT_EQ(connection->state(), State::idle) << row.what;
        // The lambda refers to the loop's `row`, so the connection is closed and pumped before the
        // next row begins.
        pair->pipes().close(connection);
        on.pump(loop);
    }
}

// Each reply's matches replace those of the reply before. When the timeout comes, only pattern 12
// of the second reply is left to be listed, although pattern 11 matched earlier in the same
// delivery.
TEST_F(PipeTest, ATimeoutIsMatchedAgainstThePatternsOfTheLastReply)
{
    settings->exec("insert into response_patterns (id, domain, pattern, type) values (11, '', 'a', 'exact')");
    settings->exec("insert into response_patterns (id, domain, pattern, type) values (12, '', 'b', 'exact')");
    // Taken after the inserts, since a snapshot shows the rules as they were loaded.
    auto rules = settings->snapshot()->responses();
    ASSERT_EQ(rules->patterns().size(), 2u);
    auto first = std::make_shared<Responses::Matches>(), second = std::make_shared<Responses::Matches>();
    // Sorted by id, so the test doesn't depend on the order in which the rules are loaded.
    for (const auto &pattern : rules->patterns())
        (pattern->id() == 11 ? first : second)->add(pattern);
    script.send = [&](Smtp::Sender *sender, Worker *)
    {
        Reply one("550 5.1.1 a"), two("550 5.1.1 b");
        sender->onPatterns(nullptr, one.answer, first);
        sender->onPatterns(nullptr, two.answer, second);
        sender->onError(nullptr, Result::State::Data, Result::Internal::ResponseTimeout);
        sender->onLost(nullptr);
    };
    Worker &on = worker();
    Email::Deliverable message = deliverable();
    pipe(on, now - 1, {message});
    on.pump(loop);
    Norvander::JSON::Value failure = last(results(message));
    ASSERT_EQ(failure["patterns-triggered"].size(), 1u) << failure.str();
    EXPECT_EQ(failure["patterns-triggered"].get(0).numeric(), 12);
    EXPECT_EQ(connections->outgoing(), 0u);
    // The database is shared by the suite, and these patterns would otherwise apply in the tests
    // that follow.
    settings->exec("delete from response_patterns");
}

// A connection that fails before any delivery has nothing in its slot. The failure is then
// recorded on the head of its queue alone, and the messages behind it go back without a result,
// because they had no part in the attempt.
TEST_F(PipeTest, AFailureOfNoMessageReachesTheFirstQueuedOne)
{
    for (bool factoryless : {false, true})
    {
        const char *what = factoryless ? "no session factory" : "refused by the session";
        // Drops what the first round gave back; with it the second round would count six messages
        // instead of three.
        destination->queue().mainQueue().release(false);
        script.connects = false;
        // Without a factory the worker can't make a session, and the connection has to report the
        // failure by itself. That is why the block below runs only in the other round.
        if (factoryless) Smtp::Session::install(nullptr);
        Worker &on = worker();
        std::vector<Email::Deliverable> queued = {deliverable(), deliverable(), deliverable()};
        pipe(on, now - 1, queued);
        on.pump(loop);
        if (!factoryless)
        {
            // The session is made but silent; now it fails.
            Pipe *connection = pair->pipes().pipes().back();
            // Posted, as a session calls these two on the worker's side. The error comes first:
            // once onLost() has been handled the queue is given back and the pipe ends.
            on.post(
                [connection]
                {
                    connection->onError(nullptr, Result::State::Connect, Result::Internal::ConnectRefused);
                    connection->onLost(nullptr);
                });
            on.pump(loop);
        }
        Smtp::Session::install(&Tests::factory());
        script.connects = true;
        ASSERT_EQ(results(queued[0]).size(), 1u) << what;
        EXPECT_EQ(text(last(results(queued[0]))["state"]), "connect") << what;
        EXPECT_EQ(results(queued[1]).size(), 0u) << what;
        EXPECT_EQ(results(queued[2]).size(), 0u) << what;
        // The three stand as 2 1 0: the head was put to the front first and the others were then
        // placed before it.
        ASSERT_EQ(atOnce().size(), 3u) << what << ": the head stays, it may go another way at once";
        EXPECT_EQ(atOnce().back(), queued[0].message().get()) << what << ": put back first";
        EXPECT_EQ(pair->pipes().connections(), 0u) << what;
        EXPECT_EQ(connections->outgoing(), 0u) << what;
    }
}

// A STARTTLS failure is recorded as a result but isn't final for the message. onError() leaves the
// message in the slot, and the lost report that follows puts it back, exactly once.
TEST_F(PipeTest, AMessageWhoseFailureFallsBackGoesBackToItsDomain)
{
    script.send = [](Smtp::Sender *sender, Worker *)
    {
        sender->onError(nullptr, Result::State::Starttls, Result::Type::Error, "handshake", 9);
        sender->onLost(nullptr);
    };
    Worker &on = worker();
    // later() reads the default pool's queue, so the message has to belong to that pool.
    Email::Deliverable message = deliverable(R"(, "pool": "default")");
    pipe(on, now - 1, {message});
    on.pump(loop);
    ASSERT_EQ(results(message).size(), 1u);
    EXPECT_EQ(later(), std::vector<const Email::Message *>{message.message().get()})
        << "kept in the slot, put back by the lost report";
    EXPECT_TRUE(atOnce().empty());
    EXPECT_EQ(connections->outgoing(), 0u);
}

TEST_F(PipeTest, AMessageWhoseChannelIsGoneIsNeitherSentNorKept)
{
    // the broker gives it out again: a transaction now would deliver it twice
    int sends = 0;
    script.send = [&sends](Smtp::Sender *sender, Worker *)
    {
        ++sends;
        Reply accepted("250 Ok");
        sender->onConfirmedDelivery(nullptr, accepted.multiline);
        sender->onReusable(nullptr);
    };
    Worker &on = worker();
    Email::Deliverable message = deliverable();
    // A weak pointer, so the test can ask whether the message still exists without keeping it
    // alive.
    std::weak_ptr<Email::Message> held = message.message();
    pipe(on, now - 1, {message});
    // The channel goes after the message was queued but before the worker has started, so the
    // check has to happen when the delivery is about to begin.
    outcomes.lost = true;
    // Gives up the test's own reference; what remains belongs to the connection, and the last
    // check shows that it lets go too.
    message = Email::Deliverable();
    on.pump(loop);
    EXPECT_EQ(sends, 0);
    EXPECT_TRUE(atOnce().empty());
    EXPECT_TRUE(later().empty());
    EXPECT_TRUE(outcomes.published.empty());
    EXPECT_TRUE(held.expired()) << "the delivery state let go of it";
}

// Flood replies are kept on the worker's side until the next report, and a later one overwrites an
// earlier one. The pair therefore sees only id 6 with code 421 and logs a single line, although
// "slow" came first.
TEST_F(PipeTest, OnlyTheLastFloodReplyOfAConnectionReachesItsPair)
{
    // The session passes these on as plain pointers, so they have to live until the pump is done.
    auto slow = flood(5), fast = flood(6);
    script.send = [&](Smtp::Sender *sender, Worker *)
    {
        Reply one("451 4.7.1 slow down"), two("421 4.7.0 too fast");
        sender->onCapacity(nullptr, one.answer, slow.get());
        sender->onCapacity(nullptr, two.answer, fast.get());
        Reply accepted("250 Ok");
        sender->onConfirmedDelivery(nullptr, accepted.multiline);
        sender->onReusable(nullptr);
    };
    DatabaseTest::Lines lines;
    Worker &on = worker();
    pipe(on, now - 1, {deliverable()});
    on.pump(loop);
    EXPECT_EQ(lines.starting("[FLOOD] '", Norvander::Logging::info),
              Strings{"[FLOOD] 'fast' (6) triggered for mta.one.test (192.0.2.10) on domain one.test "
                      "(\"4.7.0 too fast\")"});
    EXPECT_EQ(group->reduced().id(), 6u);
    EXPECT_EQ(group->reduced().code(), 421);
    // Unlike the description in a failure result, this text keeps the enhanced status "4.7.0".
    EXPECT_EQ(group->reduced().message().str(), "4.7.0 too fast");
}

// The message is published to the outbox with a new time, and that must empty the slot. Otherwise
// the onLost() right after it would also put the message back into a queue, and it would exist
// twice.
TEST_F(PipeTest, ARescheduledMessageGoesBackToTheOutboxForLater)
{
    script.send = [](Smtp::Sender *sender, Worker *)
    {
        sender->onReschedule(nullptr, 120);
        sender->onLost(nullptr);
    };
    Worker &on = worker();
    Email::Deliverable message = deliverable();
    pipe(on, now - 1, {message});
    on.pump(loop);
    EXPECT_EQ(outcomes.published, Strings{"outbox"});
    EXPECT_TRUE(message.message()->processed);
    EXPECT_EQ(results(message).size(), 0u) << "no result";
    EXPECT_TRUE(atOnce().empty() && later().empty()) << "the slot was emptied";
    // The message's own time reads 03:04:05, and 120 seconds more give 03:06:05.
    EXPECT_EQ(text(message.message()->record.value()["nextattempt"]["time"]), "2024-01-02 03:06:05")
        << "its time + 120 s";
}

// A connection takes up to four waiting messages as one run and reports once for it. Of messages 1
// to 4 the first is accepted, the second refused, and 3 and 4 return to the group. The next run is
// 3 4 5 6, the last is 7 alone. With awake and connected that makes five reports for seven
// messages.
TEST_F(PipeTest, ARunOfMessagesGoesOutWithoutAReportEachAndAFailureHandsTheRestBack)
{
    // The second message is refused: the worker reports it at once, and the two the run still held go back to
    // the group's queue for the next hand-over.
    int sent = 0;
    script.send = [&sent](Smtp::Sender *sender, Worker *)
    {
        // The counter runs across all runs of the connection, so exactly the second message is
        // refused and later runs go through.
        if (++sent == 2)
        {
            Reply refused("550 5.1.1 No such user");
            sender->onError(nullptr, Result::State::Rcptto, Result::Type::Error, refused.multiline);
            return sender->onInvalid(nullptr);
        }
        Reply accepted("250 2.0.0 Ok: queued as 4F2A");
        sender->onConfirmedDelivery(nullptr, accepted.multiline);
        sender->onReusable(nullptr);
    };
    std::vector<Email::Deliverable> waiting;
    for (int i = 0; i < 7; ++i)
    {
        waiting.push_back(deliverable());
        // Appended to the group rather than to the pipe: the connection has to fetch these itself
        // whenever it becomes free.
        group->queue().append(waiting.back());
    }
    Worker &on = worker();
    Pipe *connection = pipe(on, now - 1);
    on.pump(loop);
    for (size_t i = 0; i < waiting.size(); ++i)
    {
        ASSERT_EQ(results(waiting[i]).size(), 1u) << i;
        EXPECT_EQ(results(waiting[i]).get(0)["code"].numeric(), i == 1 ? 550 : 250) << i;
    }
    EXPECT_EQ(script.taken(), (Strings{"create", "send", "send", "reset", "send", "send", "send", "send", "send"}));
    // awake, connected, the failure after two, a run of four (the two given back first), the last one alone
    EXPECT_EQ(on.reports, 5u);
    // Messages 3 and 4 were handed over twice but sent once. An attempt counts from the start of
    // the transaction, so the total is 7 and not 9, and handed() below agrees with it.
    EXPECT_EQ(pair->attempts().all().value(), 7u) << "each message counted once, when it was started";
    EXPECT_EQ(pair->deliveries().all().value(), 6u);
    EXPECT_EQ(pair->errors().all().value(), 1u);
    EXPECT_EQ(connection->handed(), 7u);
    EXPECT_EQ(connection->state(), State::idle);
    EXPECT_TRUE(group->queue().empty());
}

// Here the worker runs on its own thread, and until() keeps the main loop going until the
// condition holds. The conditions read only state of the main side, which the worker changes
// through its reports.
TEST_F(PipeTest, HandOverUnderLoadOnTwoThreads)
{
    // A connection lost while delivering: its message goes back to the domain, the pair loses it, then the
    // worker closes and reports destroy.
    Worker &on = worker(true);
    // Lost without an error before it: the message gets no result from the script and simply
    // returns to its pool's queue.
    script.send = [](Smtp::Sender *sender, Worker *) { sender->onLost(nullptr); };
    Email::Deliverable message = deliverable(R"(, "pool": "default")");
    pipe(on, now - 1, {message});
    ASSERT_TRUE(on.until(loop, [&] { return connections->outgoing() == 0; }));
    EXPECT_EQ(later(), std::vector<const Email::Message *>{message.message().get()});
    EXPECT_EQ(pair->pipes().connections(), 0u);
    // No "close", since a session that has reported its loss isn't told to end again.
    EXPECT_EQ(script.taken(), (Strings{"create", "send"}));

    // Ten thousand lives, a hundred at a time: the destroy report is the worker's last touch.
    script.send = nullptr;
    // Zero stands for an hour, as the timer test shows, so no connection of a round closes by
    // itself before closeall().
    limits().connection_maxidletime = 0;
    for (int round = 0; round < 100; ++round)
    {
        for (int i = 0; i < 100; ++i)
            pipe(on, now - 1);
        // True once every connection of the round has finished connecting and reported ready.
        ASSERT_TRUE(on.until(loop, [&] { return pair->pipes().idle() == pair->pipes().connections(); })) << round;
        pair->pipes().closeall();
        // The next round starts from nothing; with a destroy report lost, this wait would run out.
        ASSERT_TRUE(on.until(loop, [&] { return connections->outgoing() == 0; })) << round;
    }
    EXPECT_EQ(group->live(), 0u);
}

} // namespace

namespace
{

/**
 * Certificates made once with the openssl tool: a test CA with a server certificate for mx.example.com (three DNS
 * names, no unit) and one for other.example.com, a self-signed one and an expired one for mx.example.com. The names
 * lie under a public suffix, since only such names make host patterns.
 */
class Certificates
{
public:
    // Made at the first call and kept to the end of the program, since several tests read the
    // files and creating RSA keys takes time.
    static Certificates &get()
    {
        static Certificates made;
        return made;
    }
    std::string path(const std::string &name) const { return _dir / name; }

private:
    Certificates() : _dir("pipe-tls")
    {
        // `set -e` stops at the first failing command. The expired certificate goes through
        // `openssl ca`, which accepts an explicit start and end date; that is what the small
        // configuration, the index and the serial file are for. It is signed with its own key, so
        // it is self-signed as well as expired.
        std::string script = "set -e; cd " + _dir.path.string() + R"(
openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Kestrom Test CA" -days 2 -keyout ca.key -out ca.pem
openssl req -new -newkey rsa:2048 -nodes -subj "/C=DE/ST=Berlin/L=Kreuzberg/O=Kestrom Tests/CN=mx.example.com" \
    -keyout mx.key -out mx.csr
printf 'subjectAltName=DNS:first.example.com,DNS:second.example.com,DNS:mx.example.com\n' > mx.ext
openssl x509 -req -in mx.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile mx.ext -out mx.pem
openssl req -new -newkey rsa:2048 -nodes -subj "/CN=other.example.com" -keyout other.key -out other.csr
openssl x509 -req -in other.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out other.pem
openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=mx.example.com/O=Self" -days 2 -keyout self.key -out self.pem
printf '[ca]\ndefault_ca=t\n[t]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\ndefault_md=sha256\npolicy=p\nunique_subject=no\n[p]\ncommonName=supplied\n' > ca.cnf
touch index.txt; echo 01 > serial
openssl req -new -newkey rsa:2048 -nodes -subj "/CN=mx.example.com" -keyout old.key -out old.csr
openssl ca -batch -config ca.cnf -selfsign -keyfile old.key -in old.csr -startdate 20200101000000Z \
    -enddate 20200102000000Z -out old.pem
)";
        // The script holds single quotes of its own and is passed inside single quotes, hence
        // quoted().
        Fixtures::run("bash -c '" + quoted(script) + "' >/dev/null 2>&1");
    }
    // A single quote can't be escaped inside single quotes. Each one closes the string, adds an
    // escaped quote and opens the string again: it's becomes it'\''s.
    static std::string quoted(const std::string &text)
    {
        std::string result;
        for (char c : text)
            result += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return result;
    }

    Fixtures::TempDir _dir;
};

/// `openssl s_server` on 127.0.59.1 with a free port, and a client's handshake with it.
class Handshake
{
public:
    Handshake(std::vector<std::string> server, Norvander::OpenSSL::SslContext &context)
        : _server(arguments(std::move(server)))
    {
        // The server prints this line when it listens, together with the port the system chose.
        // Connecting earlier could be refused.
        if (!_server.await("ACCEPT 127.0.59.1:")) throw std::runtime_error("s_server did not start");
        std::string text = _server.output();
        // 18 is the length of the searched text: "ACCEPT " has 7 characters, the address 10 and
        // the colon 1. std::stoi() then reads the digits up to the end of the line.
        int port = std::stoi(text.substr(text.find("ACCEPT 127.0.59.1:") + 18));
        // ASSERT macros can't be used in a constructor, so a failed step is only recorded and the
        // next one still runs.
        EXPECT_TRUE(socket.connect(DNS::Ip("127.0.59.1"), static_cast<uint16_t>(port), 2.0));
        EXPECT_TRUE(loop.runUntil([&] { return client.saw("connected"); }));
        // Asks for the same name whatever certificate the server presents, so a test can let the
        // two disagree.
        EXPECT_TRUE(socket.startTls(context, 5.0, "mx.example.com"));
        EXPECT_TRUE(loop.runUntil([&] { return client.saw("secured"); })) << _server.output();
    }

    Testing::Loop loop;
    Testing::Recorder client;
    // Declared after the loop and the recorder because it takes their addresses, and so also
    // destroyed before them.
    Norvander::Network::TcpSocket socket{&loop, &client};

private:
    static std::vector<std::string> arguments(std::vector<std::string> extra)
    {
        // Port 0 lets the system pick a free one, and `-naccept 1` ends the server after a single
        // connection, so each Handshake needs a server of its own.
        std::vector<std::string> all = {"openssl", "s_server", "-accept", "127.0.59.1:0", "-naccept", "1"};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    TlsPeers::Child _server;
};

// The certificate and its key share a base name: "mx" gives mx.pem and mx.key. The first call
// creates all the files.
std::vector<std::string> presenting(const std::string &name)
{
    auto &made = Certificates::get();
    return {"-cert", made.path(name + ".pem"), "-key", made.path(name + ".key")};
}

// Two things are kept apart in the record: "verified" says that the chain leads to a known CA,
// "secure" also requires that the certificate fits the host name asked for.
TEST(TlsRecordsTest, TheCertificateAndCipherOfAHandshake)
{
    Norvander::OpenSSL::SslContext trusting(true);
    // Only this context knows the test CA; with the other one a certificate can't be verified.
    trusting.set_CAfile(Certificates::get().path("ca.pem").c_str());
    Norvander::OpenSSL::SslContext plain(true);
    const Norvander::Dns::Hostname name("mx.example.com");

    {
        Handshake handshake(presenting("mx"), trusting);
        // The name is the one the connection was meant for, and it decides "secure".
        Status::Certificate certificate(name, &handshake.socket);
        Status::Cipher cipher(&handshake.socket);
        auto json = certificate.json();
        EXPECT_TRUE(json["verified"].boolean()) << json.str();
        EXPECT_TRUE(json["secure"].boolean());
        EXPECT_FALSE(json["self-signed"].boolean());
        EXPECT_EQ(json["version"].numeric(), 3);
        EXPECT_EQ(text(json["result"]), "ok");
        EXPECT_EQ(json["subject"].str(), R"({ "common": "mx.example.com", "country": "DE", "locality": "Kreuzberg", )"
                                         R"("state": "Berlin", "organization": "Kestrom Tests" })")
            << "no unit";
        EXPECT_EQ(json["issuer"].str(), R"({ "common": "Kestrom Test CA" })");
        EXPECT_EQ(json["altnames"].str(), R"([ "mx.example.com", "second.example.com", "first.example.com" ])")
            << "last first";
        // Made for two days during this run, so a little less than 172800 seconds are left, and
        // certainly more than one day.
        EXPECT_GT(certificate.remaining(), 86400);
        EXPECT_LE(certificate.remaining(), 2 * 86400);
        auto members = cipher.json();
        EXPECT_EQ(members["name"].str().empty(), false);
        EXPECT_EQ(text(members["version"]), "TLSv1.3") << members.str();
        EXPECT_GE(members["bits"].numeric(), 128);
        EXPECT_GE(members["algbits"].numeric(), 128);
        // OpenSSL puts a prefix into the top byte of its cipher id, and the JSON leaves it out:
        // 0x03001301 becomes 0x1301.
        EXPECT_EQ(members["id"].numeric(), static_cast<int64_t>(cipher.cipher().id() & 0xffffff));
        EXPECT_TRUE(members["secure"].boolean());
    }
    struct Case
    {
        const char *what;
        const char *presented;
        bool trusted;
        bool verified;
        bool secure;
        bool selfsigned;
        // A null pointer here, or in the result below, means that the row doesn't compare this
        // member.
        const char *notafter;
        const char *result;
    };
    const Case cases[] = {
        {"another host's", "other", true, true, false, false, nullptr, "ok"},
        {"self-signed, not verified", "self", false, false, false, true, nullptr, "self-signed certificate"},
        {"expired", "old", false, false, false, true, "2020-01-02 00:00:00", nullptr},
    };
    for (const auto &row : cases)
    {
        // A certificate for another host still verifies against the CA and reports "ok"; only
        // "secure" shows that the name doesn't fit.
        Handshake handshake(presenting(row.presented), row.trusted ? trusting : plain);
        Status::Certificate certificate(name, &handshake.socket);
        auto json = certificate.json();
        EXPECT_EQ(json["verified"].boolean(), row.verified) << row.what << ": " << json.str();
        EXPECT_EQ(json["secure"].boolean(), row.secure) << row.what;
        EXPECT_EQ(json["self-signed"].boolean(), row.selfsigned) << row.what;
        if (row.result != nullptr)
        {
            EXPECT_EQ(text(json["result"]), row.result) << row.what;
        }
        if (row.notafter != nullptr)
        {
            EXPECT_EQ(text(json["notafter"]), row.notafter) << row.what;
            EXPECT_EQ(text(json["notbefore"]), "2020-01-01 00:00:00") << row.what;
            // An expired certificate has zero seconds left, not a negative number.
            EXPECT_EQ(certificate.remaining(), 0) << row.what;
        }
    }
}

// Four idle connections differ only in what onSecured() has told them: nothing, a self-signed
// certificate, a verified one, and a handshake without any certificate. Each then answers the same
// pairs of capacity setting and message demand.
TEST_F(PipeTest, TheTlsRecordsOfASecuredConnectionDecideWhatItMayCarry)
{
    Norvander::OpenSSL::SslContext plain(true);
    Norvander::OpenSSL::SslContext trusting(true);
    trusting.set_CAfile(Certificates::get().path("ca.pem").c_str());
    Worker &on = worker();
    Pipe *none = pipe(on, now - 1), *unverified = pipe(on, now - 1), *verified = pipe(on, now - 1),
         *anonymous = pipe(on, now - 1);
    on.pump(loop);
    {
        // The handshake ends with this block, while secure() is asked much later. The records made
        // in onSecured() therefore have to stand without the socket.
        Handshake handshake(presenting("self"), plain);
        unverified->onSecured(nullptr, &handshake.socket);
    }
    {
        Handshake handshake(presenting("mx"), trusting);
        verified->onSecured(nullptr, &handshake.socket);
    }
    {
        Norvander::OpenSSL::SslContext cipherless(true);
        // Cipher suites without authentication need security level 0 on both sides and don't exist
        // in TLS 1.3, so the server is held to TLS 1.2 below.
        cipherless.set_security_level(0);
        cipherless.set_cipher_list("aNULL:@SECLEVEL=0");
        Handshake handshake({"-nocert", "-cipher", "aNULL:@SECLEVEL=0", "-tls1_2"}, cipherless);
        anonymous->onSecured(nullptr, &handshake.socket);
    }
    EXPECT_NE(unverified->certificate(), nullptr);
    EXPECT_NE(unverified->cipher(), nullptr);
    EXPECT_EQ(anonymous->certificate(), nullptr) << "no server certificate: no records at all";
    EXPECT_EQ(anonymous->cipher(), nullptr);

    using C = Capacity::Security;
    struct Case
    {
        // What the capacity setting allows for the connection; the text in the next member is what
        // the message demands.
        int capacity;
        const char *message;
        // The expected answers of the four connections, in the order in which they were made.
        bool none, unverified, verified, anonymous;
    };
    // The stricter side decides: "verified" on either side admits only the verified connection,
    // and "always" works like a message that requires TLS. With `never` and "required" nothing
    // fits. The connection without a certificate has no records and is treated like a plain one,
    // so `never` accepts it.
    const Case cases[] = {
        {C::never, "required", false, false, false, false},
        {C::never, "optional", true, false, false, true},
        {C::opportunistic, "optional", true, true, true, true},
        {C::opportunistic, "required", false, true, true, false},
        {C::always, "opportunistic", false, true, true, false},
        {C::verified, "optional", false, false, true, false},
        {C::opportunistic, "verified", false, false, true, false},
    };
    const Norvander::Dns::Hostname name("mx.example.com");
    for (const auto &row : cases)
    {
        Email::Security demand(row.message);
        Capacity::Security security(row.capacity);
        std::string what = std::string(C(row.capacity).text()) + " with " + row.message;
        EXPECT_EQ(none->secure(name, demand, security), row.none) << what << ", plain";
        EXPECT_EQ(unverified->secure(name, demand, security), row.unverified) << what << ", self-signed";
        EXPECT_EQ(verified->secure(name, demand, security), row.verified) << what << ", verified";
        EXPECT_EQ(anonymous->secure(name, demand, security), row.anonymous) << what << ", without certificate";
    }
    // The certificate is valid but made out to other names, so the answer depends on the host
    // passed in and not on the handshake alone.
    EXPECT_FALSE(verified->secure(Norvander::Dns::Hostname("other.example.com"), Email::Security("verified"),
                                  Capacity::Security(C::opportunistic)))
        << "checked for the name it is asked for";
}

// usable() compares the message's smarthost, its security demand and the counted limits with the
// open connection. Every message of the table has to match in all of them; only the first row
// does.
TEST_F(PipeTest, UsableOnlyWithinItsLimitsAndForTheSameSmarthost)
{
    Worker &on = worker();
    const auto relay = smarthost(R"({"hostname": "Relay.Example", "port": 587})");
    Pipe *connection = pipe(on, now - 1, {}, &relay);
    on.pump(loop);
    ASSERT_EQ(connection->state(), State::idle);
    struct Case
    {
        const char *what;
        // Appended to the record by deliverable(), hence the leading comma.
        const char *message;
        bool usable;
    };
    const Case cases[] = {
        {"the same host in other letters, same port", R"(, "smarthost": {"hostname": "relay.example", "port": 587})",
         true},
        {"the same host on port 25", R"(, "smarthost": {"hostname": "relay.example", "port": 25})", false},
        {"another host", R"(, "smarthost": {"hostname": "other.example", "port": 587})", false},
        {"no smarthost", "", false},
        {"credentials on one side only",
         R"(, "smarthost": {"hostname": "relay.example", "port": 587, "username": "u", "password": "p"})", false},
        {"demands verified TLS of a plain connection",
         R"(, "security": "verified", "smarthost": {"hostname": "relay.example", "port": 587})", false},
    };
    // Freshly constructed limits restrict nothing, so the table tests only the smarthost and the
    // security demand.
    Capacity::Connection limits;
    for (const auto &row : cases)
    {
        // The record's own "security" comes first; a later one replaces it.
        EXPECT_EQ(connection->usable(deliverable(row.message), limits, false), row.usable) << row.what;
    }
    Email::Deliverable fits = deliverable(R"(, "smarthost": {"hostname": "relay.example", "port": 587})");
    // Zero messages handed over is below 1, so the connection is still usable; after one it has
    // reached the limit.
    limits.connection_maxmessages = 1;
    EXPECT_TRUE(connection->usable(fits, limits, false)) << "no message handed over yet";
    // This message names no smarthost and is taken all the same: send() looks only at the state
    // and the slot, so the caller has to ask usable() first.
    ASSERT_TRUE(connection->send(deliverable(), Status::Tags(), now));
    on.pump(loop);
    EXPECT_FALSE(connection->usable(fits, limits, false)) << "connection_maxmessages 1 reached";
    limits.connection_maxmessages = 0;
    // Set before the second delivery, so that the connection counts 1000 bytes. A limit of exactly
    // 1000 then already refuses it: reaching the limit is enough.
    script.bytes = 1000;
    ASSERT_TRUE(connection->send(deliverable(), Status::Tags(), now));
    on.pump(loop);
    limits.connection_maxbytes = 1000;
    EXPECT_FALSE(connection->usable(fits, limits, false)) << "connection_maxbytes reached";
    // With both limits back at 0 the connection is usable again, so the refusals came from the
    // limits and left no mark on the connection.
    limits.connection_maxbytes = 0;
    EXPECT_TRUE(connection->usable(fits, limits, false));
}

} // namespace

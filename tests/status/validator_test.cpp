// The validator on one real SMTP worker: a body that the worker cannot get ends the message, a store that does not
// answer in time sends it back to the outbox with the store's delay, and a loaded message goes on to its group,
// through the root's step at the route stage. Meanwhile the group counts the message as under validation, and
// a failure names the sending MTA whose facts were taken when the validator was made.
#include "../foundation/toolbox/tempdir.h"
#include "config/localips.h"
#include "dns/error.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "email/fifo.h"
#include "email/handler.h"
#include "email/message.h"
#include "fixtures/systemfiles.h"
#include "foundation/event/loop.h"
#include "foundation/json/value.h"
#include "rabbitmq/hub.h"
#include "smtp/pool.h"
#include "status/base/deliverable.h"
#include "status/domains/domaingroup.h"
#include "status/mtas/mtas.h"
#include "status/root/root.h"
#include "status/settings.h"
#include "storage/connection.h"
#include "storage/parent.h"
#include "threads/function.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;
using Strings = std::vector<std::string>;
using Tests::Settings;

// The workers' resolvers read the system's setup: the binary has its own, naming a server where nothing listens.
class SystemFiles : public ::testing::Environment
{
public:
    void SetUp() override { Fixtures::SystemFiles::install("nameserver 127.0.0.98\n", "127.0.0.1 localhost\n"); }
};
const auto *const systemFiles = ::testing::AddGlobalTestEnvironment(new SystemFiles);

Norvander::Event::MainLoop *loop()
{
    return Norvander::Event::MainLoop::instance();
}

struct Parent : Storage::Parent
{
    void onError(Storage::Connection *, const char *message) override { ADD_FAILURE() << message; }
};

/// Runs the jobs of its messages on the worker and keeps, in order, what reached it from any thread:
/// "failure <state>: <description> (<status>)", "outbox <delay> <next attempt>", "dsn <mime>", "success".
class Handler : public Email::Handler
{
public:
    void ack(unsigned long) override {}
    void reject(unsigned long) override {}
    bool outbox() const override { return true; }
    void onJob(Threads::Worker *job) override { worker->transfer(job); }
    void toOutbox(const std::shared_ptr<Email::Message> &message, bool retry, long delay) override
    {
        auto time = message->record.value()["nextattempt"]["time"];
        keep(std::string("outbox ") + (retry ? "retry " : "") + std::to_string(delay) + " " +
             (time.c_str() != nullptr ? time.c_str() : "-"));
    }
    void toDeliveryStatusNotifications(const char *, const Norvander::JSON::Value &record) override
    {
        keep(std::string("dsn ") + record["mime"].c_str());
    }
    void toFailures(const std::shared_ptr<Email::Message> &message) override
    {
        auto results = message->record.value()["results"];
        auto last = results.get(static_cast<int>(results.size() - 1));
        keep(std::string("failure ") + last["state"].c_str() + ": " + last["description"].c_str() + " (" +
             last["status"].c_str() + ")");
    }
    void toSuccess(const std::shared_ptr<Email::Message> &) override { keep("success"); }

    /// What was heard once `count` things were, or after a bounded wait.
    Strings heard(size_t count)
    {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, std::chrono::seconds(20), [&] { return _heard.size() >= count; });
        return _heard;
    }

    void clear()
    {
        std::lock_guard lock(_mutex);
        _heard.clear();
    }

    Threads::Context *worker = nullptr;

private:
    void keep(std::string what)
    {
        std::lock_guard lock(_mutex);
        _heard.push_back(std::move(what));
        _changed.notify_all();
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    Strings _heard;
};

class ValidatorTest : public testing::Test
{
protected:
    /// One settings database for every test: making one takes long. 192.0.2.7 is a named sending MTA.
    static void SetUpTestSuite()
    {
        store = new TempDir;
        // the root's lookups ask where nothing listens, and end soon
        settings = new Settings(std::vector<std::string>{
            "--dns-nameserver=127.0.0.98", "--dns-timeout=0.05", "--smtp-port=", "--smtp-threads=1",
            "--storage-address=dir://" + store->path("store"), "--storage-timeout=0", "--storage-reschedule=30"});
        settings->name("192.0.2.7", "seven.test");
    }
    static void TearDownTestSuite()
    {
        delete settings;
        delete store;
    }

    void SetUp() override
    {
        hub = std::make_unique<RabbitMQTest::Hub>(loop(), &application, nullptr, *settings->config);
        root = std::make_unique<Status::Root>(loop(), hub.get(), nullptr, *settings->config, settings->snapshot(),
                                              nullptr, nullptr);
        Tests::unmachined(*root, *loop());
        root->mtas().refresh(ips({"192.0.2.7"}));
        ASSERT_NE(root->mtas().get(IpAddress("192.0.2.7")), nullptr);
        group = std::make_unique<Status::DomainGroup>(root.get(), Hostname("any.test"),
                                                      Norvander::Dns::Error::ServerFailure);
    }

    void TearDown() override
    {
        pool.reset();
        connection.reset();
        group->queue().mainQueue().release(false);
        group.reset();
        double deadline = ev_time() + 5;
        while (root->dns()->active() > 0 && ev_time() < deadline)
            ev_run(loop()->loop(), EVRUN_ONCE);
        root.reset();
    }

    static LocalIps ips(std::initializer_list<const char *> addresses)
    {
        LocalIps result = Tests::none();
        for (const char *address : addresses)
            result.insert(IpAddress(address));
        return result;
    }

    /// The one SMTP worker, with a message-store client over the directory store or over no store at all.
    void worker(bool store)
    {
        if (store) connection = std::make_unique<Storage::Connection>(loop(), settings->config->storage(), &parent);
        pool = std::make_unique<Smtp::Pool>(loop(), nullptr, nullptr, connection.get(), nullptr, *settings->config,
                                            settings->snapshot(), *root);
        handler.worker = pool->context(0);
    }

    Email::Deliverable deliverable(const std::string &members)
    {
        std::string record = R"({"recipient": "x@any.test", "tags": ["t"], )" + members + "}";
        auto message = std::make_shared<Email::Message>(&handler, settings->config->rabbit(), settings->config->email(),
                                                        double(Settings::now), Norvander::JSON::parse(record.c_str()),
                                                        ++serial, 0);
        return Email::Deliverable(message, nullptr);
    }

    /// Runs the main loop until the group has nothing under validation, within a bounded time.
    void settle()
    {
        // a ticking timer bounds each pass of the loop when no hand-back comes
        ev_timer tick;
        ev_timer_init(
            &tick, [](struct ev_loop *, ev_timer *, int) {}, 0.05, 0.05);
        ev_timer_start(loop()->loop(), &tick);
        double deadline = ev_time() + 20;
        while (group->validating() > 0 && ev_time() < deadline)
            ev_run(loop()->loop(), EVRUN_ONCE);
        ev_timer_stop(loop()->loop(), &tick);
        EXPECT_EQ(group->validating(), 0u) << "the hand-back lowers the count again";
    }

    static inline TempDir *store = nullptr;
    static inline Settings *settings = nullptr;
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    Handler handler;
    std::unique_ptr<Status::Root> root;
    std::unique_ptr<Status::DomainGroup> group;
    Parent parent;
    std::unique_ptr<Storage::Connection> connection;
    std::unique_ptr<Smtp::Pool> pool;
    unsigned long serial = 0;
};

struct Case
{
    const char *shows;
    /// With the directory store, else with no store connection.
    bool store;
    const char *members;
    /// The root's step is still due.
    Status::Intake stage;
    Strings heard;
    /// In the group's nobody counter afterwards.
    uint64_t nobody;
    /// In the group's own queue afterwards.
    size_t queued;
    bool loaded;
};

TEST_F(ValidatorTest, EachOutcomeOfTheLoaderOnTheWorker)
{
    // a loaded message names a pool that nobody has: the root's step, when it runs, fails it as unassignable
    const char *loaded = R"("mime": "Subject: s\r\n\r\nbody", "pool": "nosuch")";
    const Case cases[] = {
        {"a stored body without a store connection ends the message with a fatal result",
         false,
         R"("key": "k")",
         Status::Intake::Route,
         {"failure storage: Missing body data in storage (5.6.6)"},
         1,
         0,
         false},
        {"a store that does not answer in time sends the message back for 30 s, no retry counted",
         true,
         R"("key": "stalled")",
         Status::Intake::Route,
         {"outbox 30 2024-01-02 03:04:35"},
         1,
         0,
         false},
        {"loaded, at the route stage: through the root's step",
         false,
         loaded,
         Status::Intake::Route,
         {"failure bind: No matching pool available (5.0.0)"},
         0,
         0,
         true},
        {"loaded, at the queue stage: into the group's queue", false, loaded, Status::Intake::Queue, {}, 0, 1, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.shows);
        worker(c.store);
        std::unique_ptr<EmailTest::Fifo> stalled;
        if (c.store) stalled = std::make_unique<EmailTest::Fifo>(store->path("store"), "stalled");
        auto message = deliverable(c.members);
        group->add(message, c.stage);
        // nothing comes back before the main loop runs
        EXPECT_EQ(group->validating(), 1u);
        EXPECT_TRUE(group->used()) << "a group with a message under validation is kept";
        settle();
        EXPECT_EQ(handler.heard(c.heard.size()), c.heard);
        EXPECT_EQ(group->nobody().total(), c.nobody);
        EXPECT_EQ(group->nobody()(Status::Tag(Norvander::JSON::Value("t")), long(loop()->now())), c.nobody)
            << "counted for the message's tag too";
        EXPECT_EQ(group->queue().inmemory(), c.queued);
        EXPECT_EQ(message.message()->validated(), c.loaded);
        EXPECT_EQ(message.message()->processed, !c.heard.empty());
        message = Email::Deliverable();
        if (stalled) stalled->release();
        handler.clear();
        // a fresh root, group and worker for the next row
        TearDown();
        SetUp();
    }
}

// The worker never looks the sending MTA up: the failure's delivery report names the MTA that the message had when
// the validator was made, even when that MTA is gone from the set by the time the worker loads.
TEST_F(ValidatorTest, AFailureNamesTheSendingMtaTakenOnTheMainLoop)
{
    worker(false);
    std::promise<void> open;
    auto gate = open.get_future().share();
    handler.worker->transfer(new Threads::Function([gate] { gate.wait(); }));
    group->add(deliverable(R"("envelope": "s@sender.test", "key": "k", "dsn": {"notify": "FAILURE"})"),
               Status::Intake::Route);
    root->mtas().refresh(ips({}));
    ASSERT_EQ(root->mtas().get(IpAddress("192.0.2.7")), nullptr);
    open.set_value();
    settle();
    Strings heard = handler.heard(2);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NE(heard[0].find("from: postmaster@seven.test"), std::string::npos) << heard[0];
    EXPECT_EQ(heard[1], "failure storage: Missing body data in storage (5.6.6)");
    EXPECT_EQ(group->nobody().total(), 1u);
}

} // namespace

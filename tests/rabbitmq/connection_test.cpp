// The hub: hand-over to the main loop, passing on, failures, the end, prefetch and consumption states.
#include "rabbitmq/hub.h"

#include "database/lines.h"
#include "threads/context.h"
#include "threads/pool.h"
#include "threads/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

using RabbitMQTest::Application;
using RabbitMQTest::Hub;
using RabbitMQTest::Receiver;

/// 2024-01-02 03:04:05 UTC, and its record form.
constexpr double now = EmailTest::now;
constexpr const char *nowText = "2024-01-02 03:04:05";

class HubTest : public testing::Test
{
protected:
    std::shared_ptr<Email::Message>
    message(unsigned long tag, const std::string &record = R"({"recipient": "a@example.net"})", double consumed = now)
    {
        return EmailTest::message(recorder, *config, record.c_str(), consumed, tag);
    }

    void settle() { RabbitMQTest::settle(loop.loop()); }

    std::unique_ptr<Config::File> config = EmailTest::configuration();
    Norvander::Event::ThreadLoop loop;
    EmailTest::Recorder recorder;
    Application application;
    std::unique_ptr<Hub> hub = std::make_unique<Hub>(&loop, &application, nullptr, *config);
};

TEST_F(HubTest, RecordsFromFourThreadsArriveInOrder)
{
    hub->started();
    hub->resume();
    constexpr unsigned long threads = 4, each = 300;
    std::vector<std::thread> senders;
    for (unsigned long t = 0; t < threads; ++t)
        senders.emplace_back(
            [&, t]
            {
                for (unsigned long i = 0; i < each; ++i)
                    hub->emit(&application, EmailTest::message(recorder, *config, R"({"recipient": "a@example.net"})",
                                                               now, t * 1000 + i));
            });
    ASSERT_TRUE(RabbitMQTest::runUntil(loop.loop(), [&] { return application.received.size() == threads * each; }));
    for (auto &sender : senders)
        sender.join();
    std::vector<unsigned long> next(threads, 0);
    for (const auto &message : application.received)
    {
        const unsigned long t = message->tag / 1000;
        ASSERT_LT(t, threads);
        EXPECT_EQ(message->tag % 1000, next[t]++) << "sender " << t;
    }
    EXPECT_EQ(application.closed, 0);
}

TEST_F(HubTest, ConsumptionStates)
{
    hub->started();
    // each row: the call, and the state after it
    struct Step
    {
        const char *call;
        RabbitMQ::Connection::State after;
    } steps[] = {
        {"pause", RabbitMQ::Connection::paused},     // nothing in state 0
        {"resume", RabbitMQ::Connection::consuming}, //
        {"resume", RabbitMQ::Connection::consuming}, // twice is once
        {"pause", RabbitMQ::Connection::paused},     //
        {"resume", RabbitMQ::Connection::consuming}, //
        {"stop", RabbitMQ::Connection::stopped},     //
        {"resume", RabbitMQ::Connection::stopped},   // final
        {"pause", RabbitMQ::Connection::stopped},    //
        {"stop", RabbitMQ::Connection::stopped},     //
    };
    EXPECT_EQ(hub->state(), RabbitMQ::Connection::paused);
    for (const auto &step : steps)
    {
        const std::string call = step.call;
        if (call == "pause") hub->pause();
        if (call == "resume") hub->resume();
        if (call == "stop") hub->stop();
        EXPECT_EQ(hub->state(), step.after) << call;
    }
}

TEST_F(HubTest, NotConsumingRejectsWithRequeue)
{
    hub->started();
    hub->emit(&application, message(1));
    settle();
    hub->resume();
    hub->emit(&application, message(2));
    settle();
    hub->pause();
    hub->emit(&application, message(3));
    settle();
    hub->stop();
    hub->emit(&application, message(4));
    settle();
    ASSERT_EQ(application.received.size(), 1u);
    EXPECT_EQ(application.received[0]->tag, 2u);
    // released unfinished: each rejects its delivery, which the broker then delivers again
    EXPECT_EQ(recorder.rejects, (std::vector<unsigned long>{1, 3, 4}));
    EXPECT_TRUE(recorder.acks.empty());
    EXPECT_TRUE(recorder.publications.empty());
}

TEST_F(HubTest, AMessageDueAWholeSecondLaterGoesBackToTheOutbox)
{
    hub->started();
    hub->resume();
    const std::string later =
        std::string(R"({"recipient": "a@example.net", "nextattempt": {"time": ")") + nowText + R"("}})";
    struct Case
    {
        const char *what;
        std::string record;
        double consumed;
        bool passed;
        long delay;
    } cases[] = {
        {"due now", R"({"recipient": "a@example.net"})", now, true, 0},
        {"due 0.5 s after its intake", later, now - 0.5, true, 0},
        {"due 1.5 s after its intake", later, now - 1.5, false, 1},
        {"due 1 s after its intake", later, now - 1.0, false, 1},
        {"due 1.5 s later without a recipient", std::string(R"({"nextattempt": {"time": ")") + nowText + R"("}})",
         now - 1.5, true, 0},
    };
    for (const auto &row : cases)
    {
        application.received.clear();
        recorder.publications.clear();
        hub->emit(&application, message(1, row.record, row.consumed));
        settle();
        EXPECT_EQ(application.received.size(), row.passed ? 1u : 0u) << row.what;
        if (row.passed) continue;
        ASSERT_EQ(recorder.publications.size(), 1u) << row.what;
        EXPECT_EQ(recorder.publications[0].where, "outbox") << row.what;
        EXPECT_EQ(recorder.publications[0].delay, row.delay) << row.what;
        EXPECT_FALSE(recorder.publications[0].retry) << row.what;
    }
    // a rescheduled message is finished: its delivery is acknowledged once it goes
    application.received.clear();
    recorder.release();
    EXPECT_EQ(recorder.acks.size(), 2u);
}

TEST_F(HubTest, AFailureReachesTheApplicationOnEveryWakeUpAndNothingIsPassedOn)
{
    hub->started();
    hub->resume();
    hub->emit(&application, message(1));
    hub->emit(&application, message(2));
    std::thread([&] { hub->report("connection lost"); }).join();
    settle();
    EXPECT_EQ(application.errors, std::vector<std::string>{"connection lost"});
    hub->emit(&application, message(3));
    settle();
    hub->reserve(0);
    settle();
    EXPECT_EQ(application.errors, std::vector<std::string>(3, "connection lost"));
    EXPECT_TRUE(application.received.empty());
    // the waiting records go with the hub, each rejecting its delivery
    hub.reset();
    EXPECT_EQ(recorder.rejects, (std::vector<unsigned long>{1, 2, 3}));
}

TEST_F(HubTest, RemovingAHandlerReschedulesItsWaitingMessages)
{
    hub->started();
    hub->resume();
    Receiver parking;
    hub->emit(&parking, message(1));
    hub->emit(&application, message(2));
    hub->emit(&parking, message(3));
    hub->remove(&parking);
    ASSERT_EQ(recorder.publications.size(), 2u);
    EXPECT_EQ(recorder.publications[0].message->tag, 1u);
    EXPECT_EQ(recorder.publications[1].message->tag, 3u);
    EXPECT_EQ(recorder.publications[0].where, "outbox");
    settle();
    EXPECT_TRUE(parking.received.empty());
    ASSERT_EQ(application.received.size(), 1u);
    EXPECT_EQ(application.received[0]->tag, 2u);
}

TEST_F(HubTest, TheHubClosesWhenTheLastConsumerHasFinished)
{
    hub->started();
    hub->started();
    hub->resume();
    std::thread([&] { hub->finish(); }).join();
    settle();
    EXPECT_EQ(application.closed, 0);
    std::thread([&] { hub->finish(); }).join();
    ASSERT_TRUE(RabbitMQTest::runUntil(loop.loop(), [&] { return application.closed == 1; }));
    // the wake-up is stopped: a late hand-over waits for the hub's end and is rejected then
    hub->emit(&application, message(5));
    settle();
    EXPECT_EQ(application.closed, 1);
    EXPECT_TRUE(application.received.empty());
    hub.reset();
    EXPECT_EQ(recorder.rejects, std::vector<unsigned long>{5});
}

TEST(HubPrefetch, TheConsumersShareTheOutboxWindow)
{
    struct Step
    {
        int reserve;
        long window;
        size_t warnings; // so far
    };
    struct Case
    {
        const char *what;
        std::vector<std::string> settings;
        std::vector<Step> steps;
    } cases[] = {
        {"no reservation", {"--rabbitmq-consumers=2", "--rabbitmq-qos=1000", "--rabbitmq-minqos=100"}, {{0, 1000, 0}}},
        {"a reservation of 1900 and more, then none, then 1900 again",
         {"--rabbitmq-consumers=2", "--rabbitmq-qos=1000", "--rabbitmq-minqos=100"},
         {{1900, 100, 1}, {50, 100, 1}, {-1950, 1000, 1}, {1900, 100, 2}}},
        {"three consumers and more reserved than they have",
         {"--rabbitmq-consumers=3", "--rabbitmq-qos=1000", "--rabbitmq-minqos=100"},
         {{3500, 100, 1}}},
        {"a small reservation",
         {"--rabbitmq-consumers=2", "--rabbitmq-qos=1000", "--rabbitmq-minqos=100"},
         {{300, 850, 0}}},
        // in 32 bits two times the qos would turn negative and bring the window down to the minimum
        {"a qos whose total exceeds 32 bits",
         {"--rabbitmq-consumers=2", "--rabbitmq-qos=1500000000", "--rabbitmq-minqos=100"},
         {{2, 1499999999, 0}}},
    };
    for (const auto &row : cases)
    {
        DatabaseTest::Lines lines;
        auto config = EmailTest::configuration(row.settings);
        Norvander::Event::ThreadLoop loop;
        Application application;
        Hub hub(&loop, &application, nullptr, *config);
        hub.started();
        EXPECT_EQ(hub.window(), config->rabbit().qos()) << row.what;
        for (const auto &step : row.steps)
        {
            hub.reserve(step.reserve);
            RabbitMQTest::settle(loop.loop());
            EXPECT_EQ(hub.window(), step.window) << row.what << ", reserving " << step.reserve;
            EXPECT_EQ(lines
                          .starting("[Memory] Possibly exceeding message limit, try reducing the capacity's maxqueue "
                                    "or raising rabbitmq-qos.",
                                    Norvander::Logging::warning)
                          .size(),
                      step.warnings)
                << row.what << ", reserving " << step.reserve;
        }
    }
}

/// A worker context that only records what it was given.
class Context : public Threads::Context
{
public:
    void transfer(Threads::Worker *worker) override { jobs.push_back(worker); }
    void report(Status::Reportable *) override {}
    void assign(const std::shared_ptr<Database::Snapshot> &) override {}
    Norvander::Event::Loop *loop() const override { return nullptr; }
    Storage::Client *storage() const override { return nullptr; }
    Norvander::Responsive::Resources *resources() const override { return nullptr; }
    DKIM::Cache *dkim() const override { return nullptr; }
    const Config::SMTP &smtp() const override { throw std::logic_error("no SMTP section"); }

    std::vector<Threads::Worker *> jobs;
};

/// Hands out its contexts in turn, as the worker pool does.
class Pool : public Threads::Pool
{
public:
    explicit Pool(std::vector<Threads::Context *> contexts) : _contexts(std::move(contexts)) {}
    Threads::Context *get() override { return _contexts[_next.fetch_add(1) % _contexts.size()]; }

private:
    const std::vector<Threads::Context *> _contexts;
    std::atomic<size_t> _next{0};
};

class Job : public Threads::Worker
{
public:
    void process(Threads::Context *) override {}
};

TEST(HubJobs, GoToTheWorkersInTurnWithoutTheMainLoop)
{
    auto config = EmailTest::configuration();
    Norvander::Event::ThreadLoop loop;
    Application application;
    Context first, second;
    Pool pool({&first, &second});
    Hub hub(&loop, &application, &pool, *config);
    Job a, b, c;
    std::thread(
        [&]
        {
            hub.emit(&a);
            hub.emit(&b);
            hub.emit(&c);
        })
        .join();
    EXPECT_EQ(first.jobs, (std::vector<Threads::Worker *>{&a, &c}));
    EXPECT_EQ(second.jobs, std::vector<Threads::Worker *>{&b});
}

} // namespace

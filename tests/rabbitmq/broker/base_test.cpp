// The connection thread base on a private node: the throttle of unconfirmed publications, and failures
// reported to the hub once.
#include "rabbitmq/broker/nodes.h"

#include "../../config/helpers.h"
#include "amqp/flags.h"
#include "config/file.h"
#include "rabbitmq/base.h"
#include "rabbitmq/parent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

/// The hub as a connection thread sees it: what it reports.
class Hub : public RabbitMQ::Parent
{
public:
    void reserve(int) override {}
    void emit(Threads::Worker *) override {}
    void emit(RabbitMQ::Handler *, std::shared_ptr<Email::Message> &&) override {}
    void report(const char *message) override
    {
        std::lock_guard lock(_mutex);
        _reports.emplace_back(message);
    }
    void finish() override {}

    std::vector<std::string> reports()
    {
        std::lock_guard lock(_mutex);
        return _reports;
    }

private:
    std::mutex _mutex;
    std::vector<std::string> _reports;
};

/// A connection thread whose work, once the connection is ready, is the test's.
class Thread : public RabbitMQ::Base
{
public:
    using Work = std::function<void(Thread &)>;

    Thread(RabbitMQ::Parent *hub, const Config::File &config, Work work)
        : Base(hub, config.rabbit(), config.email()), _work(std::move(work)), _thread([this] { run(); })
    {
    }
    ~Thread() override { _thread.join(); }

    /// Ends the thread's work: the loop ends once the connection is closed.
    void close()
    {
        {
            std::lock_guard lock(_mutex);
            _wakeup.stop();
        }
        _connection.close();
    }

    /// Any thread: `work` runs on the thread, as the derived classes hand work over.
    void post(Work work)
    {
        std::lock_guard lock(_mutex);
        _posted.push_back(std::move(work));
        _wakeup.synchronize();
    }

    /// Set once the loop has ended, that is, the thread's work is over.
    std::future<void> ended() { return _ended.get_future(); }

    void onReady(AMQP::TcpConnection *) override { _work(*this); }
    void onDetached(AMQP::TcpConnection *) override { _detached = true; }

    AMQP::Reliable<AMQP::Throttle> &reliable() { return _reliable; }
    AMQP::TcpChannel &channel() { return _channel; }

private:
    void onSynchronize() override
    {
        std::vector<Work> posted;
        {
            std::lock_guard lock(_mutex);
            posted.swap(_posted);
        }
        for (auto &work : posted)
            work(*this);
    }

    Work _work;
    std::vector<Work> _posted;
    std::promise<void> _ended;
    bool _detached = false;
    std::thread _thread;

    void run()
    {
        Base::run();
        _ended.set_value();
    }
};

class BaseTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(nodes.error, ""); }

    std::unique_ptr<Config::File> config(const std::vector<std::string> &extra = {})
    {
        std::vector<std::string> all = {
            "--rabbitmq-address=amqp://guest:guest@127.0.0.1:" + std::to_string(nodes.self->port) + "/"};
        all.insert(all.end(), extra.begin(), extra.end());
        return build(all);
    }

    static bool within(std::future<void> &ended, int seconds = 30)
    {
        return ended.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
    }

    BrokerTest::Nodes &nodes = BrokerTest::Nodes::instance();
    ConfigTest::Build build;
    Hub hub;
};

TEST_F(BaseTest, TheThrottleHoldsPublicationsBeyondItsLimit)
{
    struct Case
    {
        const char *throttle;
        int published;
        size_t held;
    } cases[] = {
        {"100", 100, 0},
        {"100", 101, 1},
        {"100", 250, 150},
        {"0", 250, 0},
    };
    for (const auto &row : cases)
    {
        auto file = config({std::string("--rabbitmq-throttle=") + row.throttle});
        std::atomic<int> acknowledged = 0;
        std::atomic<size_t> held = 0;
        Thread thread(&hub, *file,
                      [&](Thread &self)
                      {
                          for (int i = 0; i < row.published; ++i)
                              self.reliable()
                                  .publish("", "kestrom-nowhere", "message")
                                  .onAck(
                                      [&, row]
                                      {
                                          if (++acknowledged == row.published) self.close();
                                      });
                          // nothing was confirmed yet: whatever the throttle holds leaves when it is flushed
                          held = self.reliable().flush();
                      });
        auto ended = thread.ended();
        ASSERT_TRUE(within(ended)) << row.throttle << ", " << row.published;
        EXPECT_EQ(held.load(), row.held) << row.throttle << ", " << row.published;
        EXPECT_EQ(acknowledged.load(), row.published);
    }
    EXPECT_TRUE(hub.reports().empty());
}

TEST_F(BaseTest, WorkHandedOverFromOtherThreadsRunsOnTheThread)
{
    auto file = config();
    std::promise<void> ready;
    Thread thread(&hub, *file, [&](Thread &) { ready.set_value(); });
    auto ended = thread.ended();
    ASSERT_EQ(ready.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::atomic<int> ran = 0;
    std::atomic<bool> elsewhere = true;
    const auto main = std::this_thread::get_id();
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back(
            [&]
            {
                for (int i = 0; i < 100; ++i)
                    thread.post(
                        [&](Thread &self)
                        {
                            if (std::this_thread::get_id() == main) elsewhere = false;
                            if (++ran == 400) self.close();
                        });
            });
    for (auto &sender : senders)
        sender.join();
    ASSERT_TRUE(within(ended));
    EXPECT_EQ(ran.load(), 400);
    EXPECT_TRUE(elsewhere.load());
    // the wake-up is stopped: later work is not run, and does no harm
    thread.post([&](Thread &) { ++ran; });
    EXPECT_EQ(ran.load(), 400);
    EXPECT_TRUE(hub.reports().empty());
}

TEST_F(BaseTest, AClosedConnectionIsReportedOnce)
{
    auto file = config();
    std::promise<void> ready;
    Thread thread(&hub, *file, [&](Thread &) { ready.set_value(); });
    auto ended = thread.ended();
    ASSERT_EQ(ready.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(nodes.self->ctl("close_all_connections 'closed by the test'"), 0);
    ASSERT_TRUE(within(ended));
    EXPECT_EQ(hub.reports(), std::vector<std::string>{"CONNECTION_FORCED - closed by the test"});
}

TEST_F(BaseTest, AChannelErrorClosesTheConnectionAndIsReportedOnce)
{
    auto file = config();
    Thread thread(&hub, *file, [](Thread &self) { self.channel().declareQueue("kestrom-missing", AMQP::passive); });
    auto ended = thread.ended();
    ASSERT_TRUE(within(ended));
    auto reports = hub.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("NOT_FOUND"), std::string::npos) << reports[0];
}

TEST_F(BaseTest, ARefusedBrokerIsReportedOnce)
{
    // the self-signed broker over TLS, with verification on
    auto file = build({"--rabbitmq-address=amqps://guest:guest@127.0.0.1:" + std::to_string(nodes.self->tlsPort) + "/",
                       "--rabbitmq-verify=true"});
    Thread thread(&hub, *file, [](Thread &self) { self.close(); });
    auto ended = thread.ended();
    ASSERT_TRUE(within(ended));
    EXPECT_EQ(hub.reports().size(), 1u);
}

} // namespace

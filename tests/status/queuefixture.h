#pragma once
// The queues' tests: a root on a private broker with publishers, so that parking makes real temporary queues, on a
// loop whose clock the tests set; messages numbered by their "n", from the outbox or back from a parking queue.
#include "dns/ipaddress.h"
#include "email/message.h"
#include "rabbitmq/check.h"
#include "rabbitmq/flushoperation.h"
#include "rabbitmq/hub.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/run.h"
#include "rabbitmq/temporary.h"
#include "rabbitmq/tempqueue.h"
#include "rabbitmq/topology/broker.h"
#include "status/base/deliverable.h"
#include "status/clock.h"
#include "status/domains/domaingroup.h"
#include "status/outcomes.h"
#include "status/queues/queue.h"
#include "status/root/root.h"
#include "status/settings.h"

#include <ev.h>
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tests
{

/// What an owner hears of its queue.
class Heard : public Status::Queue::Handler
{
public:
    void onOverflow(Status::Queue *) override { ++overflows; }
    void onFlushed(Status::Queue *) override { ++flushes; }
    void onStopped(Status::Queue *) override { ++stops; }
    int overflows = 0;
    int flushes = 0;
    int stops = 0;
};

/// The handler of a message that came back from a parking queue.
class Returned : public Outcomes
{
public:
    bool outbox() const override { return false; }
};

class QueueTest : public testing::Test
{
protected:
    static constexpr long start = Settings::now;

    void SetUp() override
    {
        RabbitMQ::TempQueue::interval = 10.0;
        RabbitMQ::FlushOperation::interval = 0.2;
        // nothing answers where the root would look a domain up
        settings =
            std::make_unique<Settings>(std::vector<std::string>{"--rabbitmq-address=" + RabbitMQTest::node().url(false),
                                                                "--dns-nameserver=127.0.91.250", Settings::unexpired});
        // all delivery held: what comes back from parking is refused by the root and goes back to the outbox, so
        // that the tests see their own queues only
        settings->pause(1, 7, "");
        const auto &config = *settings->config;
        {
            RabbitMQ::Check check(config.rabbit().addresses(), true);
            ASSERT_TRUE(check.run(RabbitMQ::Initialize(config.rabbit(), config.delayed(), config.temporary())));
        }
        ASSERT_EQ(RabbitMQTest::node().ctl("purge_queue outbox"), 0);
        hub = std::make_unique<RabbitMQTest::Hub>(&loop, &application, nullptr, config);
        hub->started();
        hub->resume();
        publishers =
            std::make_unique<RabbitMQ::Publishers>(hub.get(), hub->relay(), nullptr, nullptr, nullptr, config, nullptr);
        hub->publishers(publishers.get());
        root =
            std::make_unique<Status::Root>(&loop, hub.get(), nullptr, config, settings->snapshot(), nullptr, nullptr);
        Tests::unmachined(*root, loop);
        group = std::make_unique<Status::DomainGroup>(root.get(), Norvander::Dns::Hostname("q.test"),
                                                      Norvander::Dns::Error::ServerFailure);
    }

    void TearDown() override
    {
        queues.clear();
        group.reset();
        settle();
        root.reset();
        RabbitMQTest::settle(loop.loop());
        publishers.reset();
        hub.reset();
        RabbitMQTest::removeParkingQueues();
    }

    /// The lookups of the messages that came back to the root end first.
    void settle()
    {
        double deadline = ev_time() + 5;
        while (root != nullptr && root->dns()->active() > 0 && ev_time() < deadline)
            ev_run(loop.loop(), EVRUN_ONCE);
    }

    /// A queue of one sending address towards the group, parking in "from:192.0.2.7 to:q.test".
    Status::Queue &queue(unsigned long maximum, const char *from = "192.0.2.7")
    {
        queues.push_back(std::make_unique<Status::Queue>(root.get(), &heard.emplace_back(),
                                                         Norvander::Dns::IpAddress(from), group.get(), maximum));
        return *queues.back();
    }

    Email::Deliverable message(int n, const std::string &members = "", Email::Handler *handler = nullptr)
    {
        std::string record = R"({"recipient":"a@q.test","n":)" + std::to_string(n) + members + "}";
        auto made = std::make_shared<Email::Message>(handler != nullptr ? handler : &outcomes,
                                                     settings->config->rabbit(), settings->config->email(),
                                                     double(start), Norvander::JSON::parse(record.c_str()), ++tags, 0);
        return Email::Deliverable(made, nullptr);
    }

    Email::Deliverable returned(int n) { return message(n, "", &back); }

    /// The "n" of the messages in memory, front first.
    static std::vector<int> numbers(const Status::Queue &queue)
    {
        std::vector<int> result;
        for (const auto &deliverable : queue.messages())
            result.push_back(static_cast<int>(deliverable.message()->record.value()["n"].numeric()));
        return result;
    }

    /// The broker queues whose name begins with `base` and a space, as (messages, consumers).
    static std::vector<std::pair<int, int>> broker(const std::string &base)
    {
        std::vector<std::pair<int, int>> result;
        for (const auto &line : RabbitMQTest::ctl("list_queues -q --no-table-headers name messages consumers"))
        {
            if (line.rfind(base + " (", 0) != 0) continue;
            auto second = line.rfind('\t'), first = line.rfind('\t', second - 1);
            result.emplace_back(std::stoi(line.substr(first + 1, second - first - 1)),
                                std::stoi(line.substr(second + 1)));
        }
        return result;
    }

    /// Nothing parked in the broker queues of `base` and nobody consuming them: a flushed classic queue is gone, a
    /// quorum one is left to its own lifetime, empty.
    static bool drained(const std::string &base)
    {
        for (const auto &[messages, consumers] : broker(base))
            if (messages != 0 || consumers != 0) return false;
        return true;
    }

    bool until(const std::function<bool()> &done) { return RabbitMQTest::runUntil(loop.loop(), done, 20); }

    /// One timer tick at the given second after the queues were made.
    void tick(Status::Queue &queue, long second)
    {
        loop.at(double(start + second));
        queue.onExpired();
    }

    Clock loop{double(start)};
    std::unique_ptr<Settings> settings;
    RabbitMQTest::Application application;
    std::unique_ptr<RabbitMQTest::Hub> hub;
    std::unique_ptr<RabbitMQ::Publishers> publishers;
    Outcomes outcomes;
    Returned back;
    unsigned long tags = 0;
    std::unique_ptr<Status::Root> root;
    std::unique_ptr<Status::DomainGroup> group;
    std::list<Heard> heard;
    std::vector<std::unique_ptr<Status::Queue>> queues;
};

} // namespace Tests

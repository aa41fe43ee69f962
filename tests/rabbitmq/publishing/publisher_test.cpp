// Publisher threads and the publisher set on the private broker with the start-up topology, read back by a
// plain consumer: where every publication goes, what a stop waits for, and how failures reach the callers.
#include "../../config/helpers.h"
#include "../../database/lines.h"
#include "../../foundation/toolbox/tempdir.h"
#include "../../nosql/helpers.h"
#include "config/file.h"
#include "config/rabbit.h"
#include "email/message.h"
#include "foundation/logging/log.h"
#include "rabbitmq/check.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/publishing/peer.h"
#include "rabbitmq/publishing/threads.h"
#include "rabbitmq/run.h"
#include "rabbitmq/watcher.h"
#include "rabbitmq/watchers.h"
#include "storage/client.h"
#include "storage/connection.h"
#include "storage/fetchhandler.h"
#include "storage/parent.h"

#include <gtest/gtest.h>

#include <ev.h>

namespace
{

using namespace PublishingTest;

/// 2024-01-02 03:04:05 UTC.
constexpr double now = 1704164645.0;

// Builds a configuration that points at the private node, with the extra options placed after its
// address.
std::unique_ptr<Config::File> configuration(const std::vector<std::string> &extra = {})
{
    static ConfigTest::Build build;
    std::vector<std::string> all{"--rabbitmq-address=" + node().url(false)};
    all.insert(all.end(), extra.begin(), extra.end());
    return build(all);
}

/// The start-up topology of the configuration.
void declare(const Config::File &config)
{
    RabbitMQ::Check check(config.rabbit().addresses(), true);
    // A fatal assertion leaves this helper only: the calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(check.run(RabbitMQ::Initialize(config.rabbit(), config.delayed(), config.temporary())));
}

// Keeps the loop, the relay and the recorders for one test. The tests create their publishers in a
// scope of their own, so the threads that write to these recorders are gone before the members
// are.
struct Publishing : ::testing::Test
{
    Norvander::Event::ThreadLoop main;
    // Built on the loop above, which therefore has to be declared first.
    RabbitMQ::Watchers relay{&main};
    Hub hub;
    Settled settled;
    Callers callers;

    // The message gets the settled recorder as its handler, so an ack or reject shows up there
    // under the given tag. Tests that tell deliveries apart pass a tag of their own; the routing
    // test just counts and leaves it at 1.
    std::shared_ptr<Email::Message> message(const Config::File &config, const std::string &record,
                                            unsigned long tag = 1)
    {
        auto made = std::make_shared<Email::Message>(&settled, config.rabbit(), config.email(), now,
                                                     Norvander::JSON::parse(record.c_str()), tag, 0);
        made->processed = true;
        return made;
    }
};

// Sends one publication or more along each route and then checks, queue by queue, which record
// arrived where.
TEST_F(Publishing, RoutingTable)
{
    auto config =
        configuration({"--delayed-replyto=answers", "--rabbitmq-success=success-q", "--rabbitmq-local=local-q",
                       "--rabbitmq-reports=reports-q", "--rabbitmq-refused=refused-q", "--rabbitmq-dsn=dsn-q"});
    declare(*config);
    Peer peer;
    // The start-up topology does not provide these three, so the peer declares them itself.
    for (const char *queue : {"retries", "elsewhere", "own-dsn"})
        peer.queue(queue);
    // These come from declare() above. They are consumed without declaring them again, because the
    // broker closes the channel when a queue is redeclared with other arguments.
    for (const char *queue : {"outbox", "outbox+0064", "success-q", "local-q", "reports-q", "refused-q", "dsn-q"})
        peer.consume(queue);
    {
        RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
        auto &publisher = publishers.next();
        const char *record = R"({"recipient": "a@example.org", "mime": "M", "key": "k"})";
        EXPECT_TRUE(publisher.toOutbox(message(*config, R"({"name": "now", "recipient": "a@example.org"})"), false, 0,
                                       &callers));
        // A delay of 90 seconds ends up in outbox+0064, and the 5 seconds of the next test in
        // outbox+0004: both times the largest power of two that does not exceed the delay.
        EXPECT_TRUE(publisher.toOutbox(message(*config, R"({"name": "later", "recipient": "a@example.org"})"), false,
                                       90, &callers));
        // The retries queue named in the record wins over the delay: this attempted message lands
        // in retries, not in outbox+0064.
        EXPECT_TRUE(publisher.toOutbox(
            message(*config, R"({"name": "again", "recipient": "a@example.org", "queues": {"retries": "retries"}})"),
            true, 90, &callers));
        // the configured key names no queue on the default exchange: the attempted message waits in the delayed queue
        EXPECT_TRUE(publisher.toOutbox(message(*config, R"({"name": "retried", "recipient": "a@example.org"})"), true,
                                       90, &callers));
        EXPECT_TRUE(publisher.toSuccess(message(*config, record), &callers));
        // Turned down at once: the record reaches no queue, and neither the published nor the
        // failed list gets an entry for it.
        EXPECT_FALSE(publisher.toFailures(message(*config, record), &callers));
        EXPECT_TRUE(publisher.toSuccess(
            message(*config, R"({"recipient": "a@example.org", "mime": "M", "keepmime": true})"), &callers));
        EXPECT_TRUE(publisher.toLocal("", Norvander::JSON::parse(R"({"name": "local"})"), &callers));
        EXPECT_TRUE(publisher.toLocal("elsewhere", Norvander::JSON::parse(R"({"name": "else"})"), &callers));
        EXPECT_TRUE(publisher.toInbox(Norvander::JSON::parse(R"({"name": "inbox"})"), &callers));
        EXPECT_TRUE(publisher.toReports(Norvander::JSON::parse(R"({"name": "report"})"), &callers));
        EXPECT_TRUE(publisher.toRefused(Norvander::JSON::parse(R"({"name": "refused"})"), &callers));
        EXPECT_TRUE(publisher.toDeliveryStatusNotifications(Norvander::JSON::parse(R"({"name": "dsn"})"), &callers));
        EXPECT_TRUE(
            publisher.toDeliveryStatusNotifications("own-dsn", Norvander::JSON::parse(R"({"name": "own"})"), &callers));
        EXPECT_TRUE(publisher.hasRefused() && publisher.hasReports());
        // Four outbox messages, two results, two local records and one each for inbox, reports,
        // refused, the configured notification queue and the named one make 13. The refused
        // toFailures() call is not among them.
        ASSERT_TRUE(callers.wait([&] { return callers.published.size() == 13; }));
    }
    // The recorder is read without its lock from here on, which is fine only because the
    // publishers were destroyed at the end of the block.
    EXPECT_TRUE(callers.failed.empty());
    ASSERT_TRUE(peer.until([&] { return peer.deliveries.size() == 13; }));

    // Parses the body at the given position in a queue's deliveries, or gives an empty JSON value
    // when fewer arrived, so that a missing delivery shows as a failed name comparison.
    auto body = [&](const std::string &queue, size_t index = 0)
    {
        auto found = peer.of(queue);
        return found.size() > index ? Norvander::JSON::parse(found[index].body.c_str()) : Norvander::JSON::Value();
    };
    EXPECT_EQ(body("outbox")["name"].str(), "now");
    EXPECT_EQ(peer.of("outbox")[0].meta.replyTo(), "");
    EXPECT_EQ(body("outbox+0064")["name"].str(), "later");
    // The reply-to comes from the delayed-replyto option and is set on the delayed publication;
    // the direct one above has none.
    EXPECT_EQ(peer.of("outbox+0064")[0].meta.replyTo(), "answers");
    EXPECT_EQ(body("outbox+0064", 1)["name"].str(), "retried");
    EXPECT_EQ(body("retries")["name"].str(), "again");
    EXPECT_FALSE(peer.of("retries")[0].meta.hasReplyTo());
    // a result without keepmime goes without its MIME text and its stored key
    EXPECT_FALSE(body("success-q").contains("mime") || body("success-q").contains("key"));
    // The second result asked for keepmime, so its text is still there.
    EXPECT_EQ(body("success-q", 1)["mime"].str(), "M");
    EXPECT_EQ(body("local-q")["name"].str(), "local");
    EXPECT_EQ(body("elsewhere")["name"].str(), "else");
    // No inbox option was given, and the inbox record arrives in the outbox queue, second after
    // "now".
    EXPECT_EQ(body("outbox", 1)["name"].str(), "inbox");
    EXPECT_EQ(body("reports-q")["name"].str(), "report");
    EXPECT_EQ(body("refused-q")["name"].str(), "refused");
    EXPECT_EQ(body("dsn-q")["name"].str(), "dsn");
    EXPECT_EQ(body("own-dsn")["name"].str(), "own");
    EXPECT_TRUE(hub.reports.empty());
    // results and retries were published: their deliveries are acknowledged
    EXPECT_TRUE(settled.wait([&] { return settled.acks.size() == 7; }));
    EXPECT_TRUE(settled.rejects.empty());
}

// An empty key switches its route off: the call returns false and the caller hears nothing. The
// outbox keeps its key and still takes messages.
TEST_F(Publishing, NothingToPublishTo)
{
    auto config = configuration({"--rabbitmq-inbox=", "--rabbitmq-local=", "--rabbitmq-dsn=", "--rabbitmq-retries=",
                                 "--rabbitmq-reports=", "--rabbitmq-refused="});
    declare(*config);
    Peer peer;
    peer.consume("outbox");
    peer.consume("outbox+0004");
    // Set up before the publishers, so that the warnings they log are captured.
    DatabaseTest::Lines lines;
    {
        RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
        auto &publisher = publishers.next();
        auto json = Norvander::JSON::parse(R"({"name": "x"})");
        EXPECT_FALSE(publisher.toInbox(json, &callers));
        EXPECT_FALSE(publisher.toLocal("", json, &callers));
        EXPECT_FALSE(publisher.toReports(json, &callers));
        EXPECT_FALSE(publisher.toRefused(json, &callers));
        EXPECT_FALSE(publisher.toDeliveryStatusNotifications(json, &callers));
        // Without a queue name of its own this call is no better off than the one above. Each of
        // the two logs a warning, hence the count of 2 at the end.
        EXPECT_FALSE(publisher.toDeliveryStatusNotifications(nullptr, json, &callers));
        EXPECT_FALSE(publisher.hasRefused() || publisher.hasReports());
        // no retries key anywhere: the attempted message waits like a new one
        EXPECT_TRUE(publisher.toOutbox(message(*config, R"({"name": "keyless", "recipient": "a@example.org"})"), true,
                                       5, &callers));
    }
    // No wait is needed here: the publishers' destructor returns after the outstanding
    // confirmations came in.
    EXPECT_EQ(callers.published, std::vector<std::string>{"keyless"});
    EXPECT_TRUE(callers.failed.empty());
    ASSERT_TRUE(peer.until([&] { return peer.deliveries.size() == 1; }));
    EXPECT_EQ(peer.deliveries[0].queue, "outbox+0004");
    EXPECT_EQ(
        lines.starting("[RabbitMQ] Delivery status notification not published", Norvander::Logging::warning).size(),
        2U);
}

TEST_F(Publishing, ARecordForAnOutboxThatRoutesNothingKeepsItsDelivery)
{
    // nothing declared: the outbox is away, as while its node is down, and the broker would confirm a drop
    auto config = configuration({"--rabbitmq-outbox=away", "--delayed-queues=0"});
    DatabaseTest::Lines lines;
    {
        RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
        // True says only that the publisher took the work. That no queue received the record is
        // learned later and reaches the caller through onFailed().
        EXPECT_TRUE(publishers.next().toOutbox(
            message(*config, R"({"name": "stranded", "recipient": "a@example.org"})", 7), false, 0, &callers));
    }
    EXPECT_EQ(callers.failed, std::vector<std::string>{"stranded"});
    EXPECT_TRUE(callers.published.empty());
    // An ack would make the broker forget the delivery while the record is in no queue, so tag 7
    // must not appear here.
    EXPECT_TRUE(settled.acks.empty());
    EXPECT_EQ(lines.starting("No queue for the outbox result", Norvander::Logging::warning).size(), 1U);
}

// Begins where a temporary queue has handed a message back: toTemporary() gets the owner of the
// parking operation, the message and the reason, and the message has to reach the outbox instead.
TEST_F(Publishing, ReturnedParkedMessageGoesToTheOutboxUnchanged)
{
    auto config = configuration();
    declare(*config);
    Peer peer;
    peer.consume("outbox");
    Parker parker;
    {
        RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
        auto parked = message(*config, R"({"name": "parked", "recipient": "a@example.org", "tags": ["t"]})", 3);
        publishers.next().toTemporary(&parker, parked, "no such temporary queue", &callers);
        // Gives up the test's own reference, so that the test no longer prolongs the life of the
        // message.
        parked.reset();
        // The parking operation's owner is told of completion too, although the message went to
        // the outbox and not to the parking queue.
        ASSERT_TRUE(parker.wait([&] { return parker.completed == 1; }));
    }
    ASSERT_TRUE(peer.until([&] { return peer.of("outbox").size() == 1; }));
    auto delivery = peer.of("outbox")[0];
    EXPECT_EQ(Norvander::JSON::parse(delivery.body.c_str())["name"].str(), "parked");
    EXPECT_EQ(delivery.meta.contentType(), "application/json");
    // The header holds the domain of the recipient, and the tags header below is still an array:
    // the properties survive the detour along with the body.
    EXPECT_EQ(static_cast<const std::string &>(delivery.meta.headers().get("domain")), "example.org");
    EXPECT_TRUE(delivery.meta.headers().get("tags").isArray());
    EXPECT_FALSE(delivery.meta.hasExpiration()) << "its lifetime in the parking queue would drop it from the outbox";
    EXPECT_EQ(callers.published, std::vector<std::string>{"parked"});
    // Tag 3 is acknowledged exactly once, now that the outbox holds the message.
    EXPECT_EQ(settled.acks, std::vector<unsigned long>{3});
}

TEST_F(Publishing, AParkedMessageWhoseQueueAndOutboxAreBothAwayKeepsItsDelivery)
{
    auto config = configuration({"--rabbitmq-outbox=away", "--delayed-queues=0"});
    DatabaseTest::Lines lines;
    Parker parker;
    {
        RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
        auto parked = message(*config, R"({"name": "stranded", "recipient": "a@example.org"})", 4);
        publishers.next().toTemporary(&parker, parked, "no such temporary queue", &callers);
        parked.reset();
        // The owner hears of completion even when the message found no queue at all; the failure
        // itself goes to the caller.
        ASSERT_TRUE(parker.wait([&] { return parker.completed == 1; }));
    }
    EXPECT_EQ(callers.failed, std::vector<std::string>{"stranded"});
    EXPECT_TRUE(settled.acks.empty()) << "acknowledged where it came from, and safe nowhere";
    EXPECT_EQ(lines.starting("No queue for the outbox result", Norvander::Logging::warning).size(), 2U);
}

TEST_F(Publishing, StopWaitsForEveryConfirmation)
{
    // With 250 publications against a throttle of 100, up to 150 can still be waiting for their
    // turn when the publishers are destroyed, so the stop has to cover those as well as the ones
    // in flight.
    auto config = configuration({"--rabbitmq-throttle=100", "--rabbitmq-inbox=stop-q"});
    Peer peer;
    // Declared by the peer, as this test leaves out the start-up topology; the inbox key names
    // this queue.
    peer.queue("stop-q");
    {
        RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
        for (int i = 0; i < 250; ++i)
            publishers.next().toInbox(Norvander::JSON::parse(R"({"n": 1})"), &callers);
    }
    // the destructor returned: every publication was confirmed before the connection closed
    EXPECT_EQ(callers.read(callers.published).size(), 250U);
    EXPECT_TRUE(callers.failed.empty());
    EXPECT_TRUE(hub.reports.empty());
    EXPECT_TRUE(peer.until([&] { return peer.deliveries.size() == 250; }));
}

// Publishing to an exchange that does not exist makes the broker close the channel. Both the
// publications already sent and those held back by the throttle then have to fail, each one once.
TEST_F(Publishing, ChannelErrorFailsEverythingOnceAndLostRetriesAndResultsAreRequeued)
{
    auto config =
        configuration({"--rabbitmq-exchange=no-such-exchange", "--rabbitmq-throttle=3", "--rabbitmq-success=success"});
    {
        RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
        auto &publisher = publishers.next();
        // Five records against a throttle of 3, so some are still held back when the error
        // arrives.
        for (const char *name : {"a", "b", "c", "d", "e"})
            publisher.toInbox(Norvander::JSON::parse((std::string(R"({"name": ")") + name + "\"}").c_str()), &callers);
        publisher.toOutbox(message(*config, R"({"name": "retry", "recipient": "a@example.org"})", 8), true, 0,
                           &callers);
        // a result the broker never confirmed: its delivery comes back, not acknowledged as if it were safe
        publisher.toSuccess(message(*config, R"({"name": "result", "recipient": "a@example.org"})", 9), &callers);
        // Five inbox records, the retry and the result make seven.
        ASSERT_TRUE(callers.wait([&] { return callers.failed.size() == 7; }));
        ASSERT_TRUE(hub.wait([&] { return !hub.reports.empty(); }));
        // handed over after the failure: failed too, at once on this thread once the publisher stopped taking
        // work, or by the publisher thread when it still took it
        publisher.toInbox(Norvander::JSON::parse(R"({"name": "late"})"), &callers);
        ASSERT_TRUE(callers.wait([&] { return callers.failed.size() == 8; }));
        // Read through the lock, because the publishers are still alive at this point.
        EXPECT_EQ(callers.read(callers.failed).back(), "late");
    }
    // The failures come in the order in which the work was handed over, whether or not a record
    // had been sent.
    EXPECT_EQ(callers.failed, (std::vector<std::string>{"a", "b", "c", "d", "e", "retry", "result", "late"}));
    EXPECT_TRUE(callers.published.empty());
    // One channel error gives one report to the hub, however many publications it takes down.
    ASSERT_EQ(hub.reports.size(), 1U);
    EXPECT_NE(hub.reports[0].find("NOT_FOUND"), std::string::npos) << hub.reports[0];
    // Only the retry and the result came from a delivery, so theirs are the tags given back, in
    // the order of handing over.
    EXPECT_EQ(settled.rejects, (std::vector<unsigned long>{8, 9}));
    EXPECT_TRUE(settled.acks.empty());
}

TEST_F(Publishing, TurnsGoRoundTheSet)
{
    struct Case
    {
        const char *publishers;
        // The index expected from each call of next(). With 3 publishers the first call gives 1,
        // and going round gives 2, 0 and 1 after it. With the option at 0 there is still a
        // publisher 0, and it gets every turn.
        std::vector<size_t> turns;
    } cases[] = {{"3", {1, 2, 0, 1}}, {"0", {0, 0}}};
    for (const auto &row : cases)
    {
        auto config = configuration({std::string("--rabbitmq-publishers=") + row.publishers});
        RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
        std::vector<size_t> turns;
        for (size_t i = 0; i < row.turns.size(); ++i)
        {
            auto *chosen = &publishers.next();
            // next() hands out a reference without an index, so the position is found by comparing
            // object addresses.
            for (size_t index = 0; index < publishers.count(); ++index)
                if (&publishers.at(index) == chosen) turns.push_back(index);
        }
        EXPECT_EQ(turns, row.turns) << row.publishers;
    }
}

/// The console: collects the events the relay passes on.
struct Console : RabbitMQ::Watcher
{
    void send(const Events::Message &event) override { events.push_back(event); }
    std::vector<Events::Message> events;
};

TEST_F(Publishing, ConsoleCountsWhileWatched)
{
    auto config = configuration();
    Console console;
    // Added before the publishers exist, so that their first events are not missed.
    relay.add(&console);
    {
        RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
        // Finds the first publisher event that carries an address, or null while there is none.
        // The pointer reaches into console.events, which may move its elements when another event
        // is added, so it must not be kept while the loop runs.
        auto publisher = [&]() -> const Events::Message *
        {
            for (const auto &event : console.events)
                if (event.json()["event"].str() == "publisher" && event.json().contains("address")) return &event;
            return nullptr;
        };
        // The relay works on the main loop, so this thread has to run that loop for the events to
        // come in.
        ASSERT_TRUE(RabbitMQTest::runUntil(
            main.loop(), [&] { return publisher() != nullptr; }, 10.0));
        auto json = publisher()->json();
        std::string address = json["address"].str();
        // With a start position of 0, rfind() matches at the beginning only, which makes this a
        // prefix test.
        EXPECT_EQ(address.rfind("127.0.0.1:", 0), 0U) << address;
        // The port is not the one the node listens on, so the event does not simply repeat the
        // broker's address.
        EXPECT_NE(address, "127.0.0.1:" + std::to_string(node().port));
        EXPECT_EQ(json["publish"].numeric(), 0);
        EXPECT_EQ(json["storage"].numeric(), 0);
        // Comparing the whole text also pins down the order of the fields and rules out additional
        // ones.
        EXPECT_EQ(json.str(),
                  "{ \"event\": \"publisher\", \"address\": \"" + address + "\", \"publish\": 0, \"storage\": 0 }");
    }
    // The relay belongs to the fixture and outlives the console, so it has to let go of the
    // pointer before the console is destroyed.
    relay.remove(&console);
}

/// The store's answer to one fetch.
struct Fetched : Storage::FetchHandler
{
    // Empty until one of the callbacks ran, which is what the test waits for. The prefix for
    // fetched data keeps it filled even for an empty body and tells data from an error text.
    std::string answer;
    void onFetched(std::string &&data) override { answer = "fetched " + data; }
    void onReschedule(long) override { answer = "reschedule"; }
    void onError(const char *message) override { answer = message; }
};

// No store error is expected, so one that occurs fails the running test.
struct StoreParent : Storage::Parent
{
    void onError(Storage::Connection *, const char *message) override { ADD_FAILURE() << message; }
};

TEST_F(Publishing, BodiesGoToTheStoreWhenThePolicySaysSo)
{
    TempDir scratch;
    // a NUL (as a spool file may hold) ends neither the stored copy nor the published text
    const std::string nul("\0", 1), out = "Subject: out\r\n\r\nan outgoing" + nul + "body",
                                    in = "Subject: in\r\n\r\nan incoming" + nul + "body";
    // With "all" a published record carries a key and its body is in the store; with "none" the
    // body stays in the record and there is no key.
    for (const char *policy : {"all", "none"})
    {
        const bool stored = std::string(policy) == "all";
        // Each policy has a directory of its own, so nothing stored in one round is visible in the
        // other.
        auto config = configuration({"--storage-address=dir://" + scratch.path(policy),
                                     std::string("--storage-policy=") + policy, "--rabbitmq-inbox=stored-in"});
        declare(*config);
        // A new peer for each round starts with no deliveries, and consume() purges the queues, so
        // the counts of 1 below concern this round alone.
        Peer peer;
        for (const char *queue : {"outbox", "stored-in"})
            peer.consume(queue);
        StoreParent parent;
        // Declared outside the publishers' block, as they hold a pointer to it and must be gone
        // first.
        Storage::Connection store(&main, config->storage(), &parent);
        {
            RabbitMQ::Publishers publishers(&hub, relay, &store, nullptr, nullptr, *config, nullptr);
            auto &publisher = publishers.next();
            // the record's text as the broker would bring it: \u0000 for the NUL
            const char *record =
                R"({"name": "out", "recipient": "a@example.org", "mime": "Subject: out\r\n\r\nan outgoing\u0000body"})";
            EXPECT_TRUE(publisher.toOutbox(message(*config, record), false, 0, &callers));
            auto incoming = Norvander::JSON::parse(R"({"name": "in"})");
            // Set as a value and not parsed, because parse() takes a C string and the raw NUL
            // would end the text there.
            incoming.set("mime", Norvander::JSON::Value(in));
            EXPECT_TRUE(publisher.toInbox(incoming, &callers));
        }
        ASSERT_TRUE(peer.until([&] { return peer.of("outbox").size() == 1 && peer.of("stored-in").size() == 1; }))
            << policy;
        Storage::Client client(&main, &store);
        for (const auto &[queue, body] : {std::pair{"outbox", out}, std::pair{"stored-in", in}})
        {
            auto published = Norvander::JSON::parse(peer.of(queue)[0].body.c_str());
            EXPECT_EQ(published.contains("mime"), !stored) << policy << " " << queue;
            EXPECT_EQ(published.contains("key"), stored) << policy << " " << queue;
            if (!stored)
            {
                EXPECT_EQ(published["mime"].str(), body) << queue;
                continue;
            }
            // the body is in the store under the published key
            Fetched fetched;
            ASSERT_TRUE(client.fetch(published["key"].c_str(), &fetched));
            // The client works on the main loop, so the answer arrives while this thread runs it.
            EXPECT_TRUE(NoSqlTest::run(main, [&] { return !fetched.answer.empty(); })) << queue;
            EXPECT_EQ(fetched.answer, "fetched " + body) << queue;
        }
    }
    EXPECT_TRUE(callers.failed.empty());
    // Two policies with two publications each make four.
    EXPECT_EQ(callers.read(callers.published).size(), 4u);
}

} // namespace

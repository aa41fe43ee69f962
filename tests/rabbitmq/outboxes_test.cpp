/*
 * Checks how a requested delay in seconds is turned into a publishing target: the delay really
 * applied, the routing key, the exchange and the reply-to. Each table row pairs command-line
 * settings with requests and the targets expected for them; one test builds a configuration per
 * row and asks for all four values. A second test checks the queue names directly, without a
 * configuration.
 */
#include "config/helpers.h"
#include "rabbitmq/outboxes.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{

// Rows fill this by position, and neighbouring members share types, so swapping two of them would
// still compile.
struct Target
{
    long requested;
    // Seconds the chosen queue holds a message, at most the request when that is positive: 100
    // gives 64, since 128 would be too long.
    long delay;
    const char *routingkey;
    const char *exchange;
    // Follows the sign of the request, not the delay: -5 is delayed by 1 but expects none.
    const char *replyto;
};

struct Case
{
    const char *shows;
    std::vector<std::string> settings;
    std::vector<Target> targets;
};

// The last row needs a 64-bit long, for its shifts by 40 and 62.
const Case cases[] = {
    {"the defaults: rounded down to a power of two, capped at the longest queue, negative is the shortest",
     {"--rabbitmq-exchange=main", "--delayed-replyto=later"},
     {{0, 0, "outbox", "main", ""},
      {1, 1, "outbox+0001", "main", "later"},
      {3, 2, "outbox+0002", "main", "later"},
      {100, 64, "outbox+0064", "main", "later"},
      {1023, 512, "outbox+0512", "main", "later"},
      {1500, 1024, "outbox+1024", "main", "later"},
      {100000, 1024, "outbox+1024", "main", "later"},
      {-5, 1, "outbox+0001", "main", ""}}},
    {"the delayed queues have their own exchange",
     {"--rabbitmq-exchange=main", "--delayed-exchange=later"},
     {{0, 0, "outbox", "main", ""}, {5, 4, "outbox+0004", "later", ""}}},
    {"the delayed keys are the names of the delayed queues, made from rabbitmq-queue; the outbox key stays",
     {"--rabbitmq-exchange=main", "--rabbitmq-outbox=new", "--rabbitmq-queue=consumed"},
     {{0, 0, "new", "main", ""}, {2, 2, "consumed+0002", "main", ""}}},
    {"delayed-routingkey: one delayed target of 1 second for every request but 0",
     {"--delayed-routingkey=wait", "--delayed-exchange=later"},
     {{0, 0, "outbox", "", ""},
      {1, 1, "wait", "later", ""},
      {600, 1, "wait", "later", ""},
      {-3, 1, "wait", "later", ""}}},
    {"no delayed queues: everything goes to the outbox at once, a positive request keeps the reply-to",
     {"--delayed-queues=0", "--rabbitmq-exchange=main", "--delayed-exchange=later", "--delayed-replyto=r"},
     {{0, 0, "outbox", "main", ""}, {100, 0, "outbox", "main", "r"}, {-1, 0, "outbox", "main", ""}}},
    {"one delayed queue: every request but 0 takes it",
     {"--delayed-queues=1"},
     {{0, 0, "outbox", "", ""},
      {1, 1, "outbox+0001", "", ""},
      {5000, 1, "outbox+0001", "", ""},
      {-7, 1, "outbox+0001", "", ""}}},
    {"more queues than the signed second counts can hold: no overflow, the largest request rounds down",
     {"--delayed-queues=70"},
     {{1L << 40, 1L << 40, "outbox+1099511627776", "", ""},
      {std::numeric_limits<long>::max(), 1L << 62, "outbox+4611686018427387904", "", ""}}},
};

TEST(Outboxes, Targets)
{
    ConfigTest::Build build;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.shows);
        auto config = build(c.settings);
        RabbitMQ::Outboxes outboxes(config->rabbit(), config->delayed());
        for (const auto &t : c.targets)
        {
            // Expectations do not stop the loop, so a failure is told apart by the row's text and
            // this request.
            SCOPED_TRACE(t.requested);
            EXPECT_EQ(outboxes.delay(t.requested), t.delay);
            EXPECT_EQ(outboxes.routingkey(t.requested), t.routingkey);
            EXPECT_EQ(outboxes.exchange(t.requested), t.exchange);
            EXPECT_EQ(outboxes.replyto(t.requested), t.replyto);
        }
    }
}

TEST(Outboxes, Names)
{
    // Four digits are a minimum width: 1 is padded to 0001, while 16384 keeps all five.
    EXPECT_EQ(RabbitMQ::Outboxes::name("outbox", 1), "outbox+0001");
    EXPECT_EQ(RabbitMQ::Outboxes::name("q", 1024), "q+1024");
    EXPECT_EQ(RabbitMQ::Outboxes::name("q", 16384), "q+16384");
}

} // namespace

// The topology that Initialize declares, read back from the broker with rabbitmqctl, and the way
// messages take through it.
#include "amqp/deferredqueue.h"
#include "amqp/flags.h"
#include "rabbitmq/check.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/outboxes.h"
#include "rabbitmq/topology/broker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace
{

using RabbitMQTest::ctl;
using RabbitMQTest::node;

std::unique_ptr<Config::File> configure(std::vector<std::string> settings)
{
    static ConfigTest::Build build;
    settings.push_back("--rabbitmq-address=" + node().url(false));
    return build(settings);
}

/// Declares the topology of these settings on the node as the start does; what the declaration answered.
bool initialize(const std::vector<std::string> &settings)
{
    auto config = configure(settings);
    RabbitMQ::Check check(config->rabbit().addresses(), true);
    return RabbitMQ::Initialize(config->rabbit(), config->delayed(), config->temporary()).declare(check);
}

/// Whether the first critical line logged begins with `prefix`.
testing::AssertionResult firstCritical(RabbitMQTest::Lines &lines, const std::string &prefix)
{
    auto critical = lines.starting("", Norvander::Logging::critical);
    if (critical.empty()) return testing::AssertionFailure() << "no critical line";
    if (critical[0].rfind(prefix, 0) != 0) return testing::AssertionFailure() << critical[0];
    return testing::AssertionSuccess();
}

/// Runs one function on a channel of the node.
bool onChannel(const std::function<void(AMQP::TcpChannel &)> &work)
{
    auto config = configure({});
    RabbitMQ::Check check(config->rabbit().addresses(), true);
    return check.run(
        [&work](AMQP::TcpChannel &channel)
        {
            work(channel);
            return true;
        });
}

/// A delayed queue as list_queues shows it: a quorum queue that dead-letters at least once, or a classic one
/// (`lazy`: with the lazy mode, which only classic queues have).
std::string delayedQueue(const std::string &name, long seconds, const std::string &exchange, const std::string &outbox,
                         bool classic = false, bool lazy = false)
{
    // rabbitmqctl shows an empty text as []
    std::string shown = exchange.empty() ? "[]" : "\"" + exchange + "\"";
    std::string ttl = "{\"x-message-ttl\"," + std::to_string(seconds * 1000) + "},";
    std::string start = name + "\ttrue\t[{\"x-dead-letter-exchange\"," + shown + "},{\"x-dead-letter-routing-key\",\"" +
                        outbox + "\"},";
    if (classic) return start + ttl + (lazy ? "{\"x-queue-mode\",\"lazy\"}," : "") + "{\"x-queue-type\",\"classic\"}]";
    return start + "{\"x-dead-letter-strategy\",\"at-least-once\"}," + ttl +
           "{\"x-overflow\",\"reject-publish\"},{\"x-queue-type\",\"quorum\"}]";
}

struct Case
{
    const char *shows;
    std::vector<std::string> settings;
    /// The one critical line of settings refused before anything is sent; empty: they are declared.
    std::string refusal;
    /// The lines of list_queues (name, durable, arguments), list_exchanges (name, type, durable,
    /// arguments) and list_bindings (source, destination, routing key) that start with `stem`.
    std::string stem;
    std::vector<std::string> queues, exchanges, bindings;
};

std::vector<std::string> starting(const std::vector<std::string> &lines, const std::string &stem, size_t column)
{
    std::vector<std::string> result;
    for (const auto &line : lines)
    {
        size_t start = 0;
        for (size_t i = 0; i < column && start != std::string::npos; ++i)
            start = line.find('\t', start) + 1;
        if (line.compare(start, stem.size(), stem) == 0) result.push_back(line);
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<std::string> sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(Topology, ReadBack)
{
    std::vector<std::string> defaultQueues = {"outbox\ttrue\t[]"}, defaultBindings;
    for (long s = 1; s <= 1024; s *= 2)
    {
        std::string name = RabbitMQ::Outboxes::name("outbox", s);
        defaultQueues.push_back(delayedQueue(name, s, "", "outbox"));
        defaultBindings.push_back("\t" + name + "\t" + name);
    }
    defaultBindings.push_back("\toutbox\toutbox");

    std::vector<Case> cases = {
        {"the defaults: outbox (consumed, inbox, local and DSN queue), eleven delayed queues back to it "
         "through the default exchange, the temporary exchange kestrom; no main exchange",
         {},
         "",
         "outbox",
         defaultQueues,
         {},
         defaultBindings},
        {"the temporary exchange of the defaults", {}, "", "kestrom", {}, {"kestrom\tdirect\ttrue\t[]"}, {}},
        {"every name set: the capture of unroutable messages before the main exchange, the result and intake "
         "queues bound by their names, priorities and lazy queues (but for the quorum delayed queues)",
         {"--rabbitmq-exchange=full-x", "--rabbitmq-unroutable=full-n", "--rabbitmq-outbox=full",
          "--rabbitmq-inbox=full-in", "--rabbitmq-local=full-local", "--rabbitmq-dsn=full-dsn",
          "--rabbitmq-reports=full-reports", "--rabbitmq-refused=full-refused", "--rabbitmq-success=full-ok",
          "--rabbitmq-failure=full-failed", "--rabbitmq-retries=full-retries", "--rabbitmq-maxpriority=10",
          "--rabbitmq-lazy=true", "--delayed-queues=2", "--temporary-exchange=full-t"},
         "",
         "full",
         {"full\ttrue\t[{\"x-max-priority\",10},{\"x-queue-mode\",\"lazy\"}]",
          "full-dsn\ttrue\t[{\"x-max-priority\",10},{\"x-queue-mode\",\"lazy\"}]",
          "full-failed\ttrue\t[{\"x-max-priority\",10},{\"x-queue-mode\",\"lazy\"}]",
          "full-in\ttrue\t[{\"x-max-priority\",10},{\"x-queue-mode\",\"lazy\"}]",
          "full-local\ttrue\t[{\"x-max-priority\",10},{\"x-queue-mode\",\"lazy\"}]",
          "full-n\ttrue\t[{\"x-queue-mode\",\"lazy\"}]",
          "full-ok\ttrue\t[{\"x-max-priority\",10},{\"x-queue-mode\",\"lazy\"}]",
          "full-refused\ttrue\t[{\"x-max-priority\",10},{\"x-queue-mode\",\"lazy\"}]",
          "full-reports\ttrue\t[{\"x-max-priority\",10},{\"x-queue-mode\",\"lazy\"}]",
          delayedQueue("full+0001", 1, "full-x", "full"), delayedQueue("full+0002", 2, "full-x", "full")},
         {"full-n\tfanout\ttrue\t[]", "full-t\tdirect\ttrue\t[]",
          "full-x\tdirect\ttrue\t[{\"alternate-exchange\",\"full-n\"}]"},
         {"full-n\tfull-n\tfull-n", "full-x\tfull\tfull", "full-x\tfull\tfull-retries", "full-x\tfull+0001\tfull+0001",
          "full-x\tfull+0002\tfull+0002", "full-x\tfull-dsn\tfull-dsn", "full-x\tfull-failed\tfull-failed",
          "full-x\tfull-in\tfull-in", "full-x\tfull-local\tfull-local", "full-x\tfull-ok\tfull-ok",
          "full-x\tfull-refused\tfull-refused", "full-x\tfull-reports\tfull-reports"}},
        {"rabbitmq-declare false: the delayed and temporary declarations follow it, nothing is declared",
         {"--rabbitmq-declare=false", "--rabbitmq-outbox=off", "--rabbitmq-exchange=off-x"},
         "",
         "off",
         {},
         {},
         {}},
        {"rabbitmq-declare false with delayed-declare: only the delayed queue",
         {"--rabbitmq-declare=false", "--delayed-declare=true", "--delayed-queues=1", "--rabbitmq-outbox=delayonly",
          "--temporary-exchange=delayonly-t"},
         "",
         "delayonly",
         {delayedQueue("delayonly+0001", 1, "", "delayonly")},
         {},
         {"\tdelayonly+0001\tdelayonly+0001"}},
        {"rabbitmq-declare false with temporary-declare: only the temporary exchange",
         {"--rabbitmq-declare=false", "--temporary-declare=true", "--rabbitmq-outbox=temponly",
          "--rabbitmq-exchange=temponly-x"},
         "",
         "temponly",
         {},
         {"temponly-x\tdirect\ttrue\t[]"},
         {}},
        {"delayed-queues 0: the outbox alone; not durable when asked",
         {"--delayed-queues=0", "--rabbitmq-outbox=nodelay", "--rabbitmq-durable=false",
          "--temporary-exchange=nodelay-t"},
         "",
         "nodelay",
         {"nodelay\tfalse\t[]"},
         {"nodelay-t\tdirect\tfalse\t[]"},
         {"\tnodelay\tnodelay"}},
        {"delayed-queues 1: one queue of 1 second",
         {"--delayed-queues=1", "--rabbitmq-outbox=onedelay", "--temporary-exchange=onedelay-t"},
         "",
         "onedelay",
         {"onedelay\ttrue\t[]", delayedQueue("onedelay+0001", 1, "", "onedelay")},
         {"onedelay-t\tdirect\ttrue\t[]"},
         {"\tonedelay\tonedelay", "\tonedelay+0001\tonedelay+0001"}},
        {"classic delayed queues when asked, lazy when asked",
         {"--delayed-type=classic", "--delayed-lazy=true", "--delayed-queues=1", "--rabbitmq-outbox=classic",
          "--temporary-exchange=classic-t"},
         "",
         "classic",
         {"classic\ttrue\t[]", delayedQueue("classic+0001", 1, "", "classic", true, true)},
         {"classic-t\tdirect\ttrue\t[]"},
         {"\tclassic\tclassic", "\tclassic+0001\tclassic+0001"}},
        {"delayed queues that are not durable are classic",
         {"--delayed-durable=false", "--delayed-queues=1", "--rabbitmq-outbox=transient",
          "--temporary-exchange=transient-t"},
         "",
         "transient",
         {"transient\ttrue\t[]", "transient+0001\tfalse\t[{\"x-dead-letter-exchange\",[]},{\"x-dead-letter-routing-"
                                 "key\",\"transient\"},{\"x-message-ttl\",1000},{\"x-queue-type\",\"classic\"}]"},
         {"transient-t\tdirect\ttrue\t[]"},
         {"\ttransient\ttransient", "\ttransient+0001\ttransient+0001"}},
        {"quorum delayed queues that are not durable are refused before anything is sent",
         {"--delayed-type=quorum", "--delayed-durable=false", "--rabbitmq-outbox=transientquorum",
          "--temporary-exchange=transientquorum-t"},
         "Unable to declare queue transientquorum+0001: quorum queues must be durable (delayed-durable is false)",
         "transientquorum",
         {},
         {},
         {}},
        {"quorum temporary queues with priorities are refused before anything is sent",
         {"--temporary-type=quorum", "--rabbitmq-maxpriority=5", "--rabbitmq-outbox=tempquorum",
          "--temporary-exchange=tempquorum-t"},
         "Unable to declare queue (temporary): quorum queues have no priorities (rabbitmq-maxpriority is 5)",
         "tempquorum",
         {},
         {},
         {}},
        {"quorum temporary queues that are not durable are refused before anything is sent",
         {"--temporary-type=quorum", "--temporary-durable=false", "--rabbitmq-outbox=temptransient",
          "--temporary-exchange=temptransient-t"},
         "Unable to declare queue (temporary): quorum queues must be durable (temporary-durable is false)",
         "temptransient",
         {},
         {},
         {}},
    };

    RabbitMQTest::Lines lines;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.shows);
        lines.clear();
        EXPECT_EQ(initialize(c.settings), c.refusal.empty());
        auto critical = lines.starting("", Norvander::Logging::critical);
        if (c.refusal.empty())
            EXPECT_EQ(critical, std::vector<std::string>());
        else
            EXPECT_EQ(critical, std::vector<std::string>({c.refusal}));
    }

    auto queues = ctl("list_queues name durable arguments");
    auto exchanges = ctl("list_exchanges name type durable arguments");
    auto bindings = ctl("list_bindings source_name destination_name routing_key");
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.shows);
        EXPECT_EQ(starting(queues, c.stem, 0), sorted(c.queues));
        EXPECT_EQ(starting(exchanges, c.stem, 0), sorted(c.exchanges));
        std::vector<std::string> own = starting(bindings, c.stem, 1);
        // the default exchange binds every queue by its name; the full set lists only its own exchange's
        if (c.stem == "full") std::erase_if(own, [](const std::string &line) { return line[0] == '\t'; });
        EXPECT_EQ(own, sorted(c.bindings));
    }
}

TEST(Topology, ChangedPriority)
{
    RabbitMQTest::Lines lines;
    ASSERT_TRUE(initialize({}));
    lines.clear();
    EXPECT_FALSE(initialize({"--rabbitmq-maxpriority=5"}));
    auto critical = lines.starting("", Norvander::Logging::critical);
    ASSERT_EQ(critical.size(), 16u) << testing::PrintToString(critical);
    // the refusal, every request sent after it with its own line, and the end of the channel
    EXPECT_EQ(critical[0].rfind("Unable to declare queue outbox: PRECONDITION_FAILED - inequivalent arg "
                                "'x-max-priority'",
                                0),
              0u)
        << critical[0];
    EXPECT_EQ(critical[15].rfind("channel error during check: PRECONDITION_FAILED", 0), 0u) << critical[15];
    std::vector<std::string> later(3, "Unable to declare queue outbox: Channel is in error state");
    for (long s = 1; s <= 1024; s *= 2)
        later.push_back("Unable to declare queue " + RabbitMQ::Outboxes::name("outbox", s) +
                        ": Channel is in error state");
    EXPECT_EQ(std::vector<std::string>(critical.begin() + 1, critical.end() - 1), later);
}

TEST(Topology, UnroutableWasDirect)
{
    // what an older installation left behind: a direct exchange N with its queue N holding messages
    ASSERT_TRUE(onChannel(
        [](AMQP::TcpChannel &channel)
        {
            channel.declareExchange("olddirect-n", AMQP::direct, AMQP::durable);
            channel.declareQueue("olddirect-n", AMQP::durable);
            channel.bindQueue("olddirect-n", "olddirect-n", "olddirect-n");
            channel.publish("", "olddirect-n", "kept", 4);
            channel.publish("", "olddirect-n", "kept", 4);
        }));
    std::vector<std::string> settings = {"--rabbitmq-exchange=olddirect-x", "--rabbitmq-unroutable=olddirect-n",
                                         "--rabbitmq-outbox=olddirect", "--temporary-declare=false"};
    RabbitMQTest::Lines lines;
    EXPECT_FALSE(initialize(settings));
    EXPECT_TRUE(firstCritical(lines, "Unable to declare unroutable exchange olddirect-n: PRECONDITION_FAILED - "
                                     "inequivalent arg 'type'"));

    // what the README tells the operator to do once
    ASSERT_TRUE(onChannel([](AMQP::TcpChannel &channel) { channel.removeExchange("olddirect-n"); }));
    EXPECT_TRUE(initialize(settings));
    uint32_t kept = 0;
    ASSERT_TRUE(onChannel(
        [&kept](AMQP::TcpChannel &channel)
        {
            channel.declareQueue("olddirect-n", AMQP::passive)
                .onSuccess([&kept](const std::string &, uint32_t count, uint32_t) { kept = count; });
        }));
    EXPECT_EQ(kept, 2u);
}

TEST(Topology, EarlierClassicDelayedQueues)
{
    // what an earlier version left: classic delayed queues, which cannot turn into quorum queues while they exist
    std::vector<std::string> settings = {"--delayed-queues=1", "--rabbitmq-outbox=earlier",
                                         "--temporary-declare=false"};
    std::vector<std::string> classic = settings;
    classic.push_back("--delayed-type=classic");
    ASSERT_TRUE(initialize(classic));
    RabbitMQTest::Lines lines;
    EXPECT_FALSE(initialize(settings));
    auto critical = lines.starting("", Norvander::Logging::critical);
    ASSERT_FALSE(critical.empty());
    const std::string &line = critical[0];
    EXPECT_EQ(
        line.rfind("Unable to declare queue earlier+0001: PRECONDITION_FAILED - inequivalent arg 'x-overflow'", 0), 0u)
        << line;
    const std::string advice =
        " (it exists in another form than delayed-type \"quorum\" asks; see \"Upgrading\" in "
        "the README: empty and delete the delayed queues, or keep classic ones with delayed-type "
        "\"classic\")";
    EXPECT_TRUE(line.size() > advice.size() && line.compare(line.size() - advice.size(), advice.size(), advice) == 0)
        << line;

    // either way out that the README gives
    EXPECT_TRUE(initialize(classic));
    ASSERT_TRUE(onChannel([](AMQP::TcpChannel &channel) { channel.removeQueue("earlier+0001"); }));
    EXPECT_TRUE(initialize(settings));
    EXPECT_EQ(starting(ctl("list_queues name durable arguments"), "earlier+", 0),
              std::vector<std::string>({delayedQueue("earlier+0001", 1, "", "earlier")}));
}

TEST(Topology, QueuesTheOperatorMadeOfAnotherTypeAreTakenAsTheyAre)
{
    struct Made
    {
        const char *stem;
        std::vector<std::string> settings;
        /// The delayed queue's, the program's own
        const char *delayed = "quorum";
    };
    // the broker names the type itself, or first a difference that goes with it
    const std::vector<Made> cases = {{"tq-plain", {}},
                                     {"tq-priority", {"--rabbitmq-maxpriority=5"}},
                                     {"tq-lazy", {"--rabbitmq-lazy=true"}},
                                     {"tq-transient", {"--rabbitmq-durable=false"}, "classic"}};
    for (const Made &made : cases)
    {
        SCOPED_TRACE(made.stem);
        const std::string stem = made.stem;
        const std::vector<std::string> names = {stem + "-o", stem + "-s", stem + "-u"};
        ASSERT_TRUE(onChannel(
            [&names](AMQP::TcpChannel &channel)
            {
                AMQP::Table quorum;
                quorum.set("x-queue-type", "quorum");
                for (const std::string &name : names)
                    channel.declareQueue(name, AMQP::durable, quorum);
            }));
        std::vector<std::string> settings = {"--rabbitmq-outbox=" + names[0],
                                             "--rabbitmq-success=" + names[1],
                                             "--rabbitmq-unroutable=" + names[2],
                                             "--rabbitmq-exchange=" + stem + "-x",
                                             "--delayed-queues=1",
                                             "--temporary-declare=false"};
        settings.insert(settings.end(), made.settings.begin(), made.settings.end());
        RabbitMQTest::Lines lines;
        EXPECT_TRUE(initialize(settings));
        EXPECT_EQ(lines.starting("", Norvander::Logging::critical), std::vector<std::string>());
        std::vector<std::string> taken;
        for (const std::string &name : {names[2], names[0], names[1]})
            taken.push_back("Queue " + name + " exists as a quorum queue: taken as it is");
        EXPECT_EQ(lines.starting("Queue ", Norvander::Logging::info), taken);
        // as they were made, and bound as the program binds them
        EXPECT_EQ(starting(ctl("list_queues name type"), stem + "-", 0),
                  sorted({names[0] + "\tquorum", names[1] + "\tquorum", names[2] + "\tquorum",
                          RabbitMQ::Outboxes::name(names[0], 1) + "\t" + made.delayed}));
        EXPECT_EQ(starting(ctl("list_bindings source_name destination_name routing_key"), stem + "-x", 0),
                  sorted({stem + "-x\t" + names[0] + "\t" + names[0], stem + "-x\t" + names[0] + "\tretries",
                          stem + "-x\t" + names[1] + "\t" + names[1],
                          stem + "-x\t" + RabbitMQ::Outboxes::name(names[0], 1) + "\t" +
                              RabbitMQ::Outboxes::name(names[0], 1)}));
    }

    // a queue of the same type with other arguments still ends the start
    ASSERT_TRUE(onChannel(
        [](AMQP::TcpChannel &channel)
        {
            AMQP::Table priorities;
            priorities.set("x-max-priority", AMQP::ULongLong(3));
            channel.declareQueue("tq-other", AMQP::durable, priorities);
        }));
    RabbitMQTest::Lines lines;
    EXPECT_FALSE(initialize({"--rabbitmq-outbox=tq-other", "--delayed-queues=0", "--temporary-declare=false"}));
    EXPECT_TRUE(firstCritical(lines, "Unable to declare queue tq-other: PRECONDITION_FAILED - inequivalent arg "
                                     "'x-max-priority'"));
    EXPECT_EQ(lines.starting("Queue ", Norvander::Logging::info), std::vector<std::string>());
}

TEST(Topology, Unroutable)
{
    std::vector<std::string> settings = {"--rabbitmq-exchange=capture-x", "--rabbitmq-unroutable=capture-n",
                                         "--rabbitmq-outbox=capture", "--temporary-declare=false"};
    ASSERT_TRUE(initialize(settings));
    RabbitMQTest::Client captured(node().url(false));
    captured.consume("capture-n");
    RabbitMQTest::Client outbox(node().url(false));
    outbox.consume("capture");
    captured.publish("capture-x", "nowhere", "lost");
    captured.publish("capture-x", "capture-n", "named");
    captured.publish("capture-x", "capture", "routed");
    EXPECT_EQ(captured.next(5), "lost");
    EXPECT_EQ(captured.next(5), "named");
    EXPECT_EQ(outbox.next(5), "routed");
}

// A retry published where Outboxes points comes back into the consumed queue once its delay is over.
struct Retry
{
    const char *shows;
    std::vector<std::string> settings;
    const char *consumed;
};

class Retries : public testing::TestWithParam<Retry>
{
};

TEST_P(Retries, ComeBack)
{
    auto config = configure(GetParam().settings);
    {
        RabbitMQ::Check check(config->rabbit().addresses(), true);
        ASSERT_TRUE(check.run(RabbitMQ::Initialize(config->rabbit(), config->delayed(), config->temporary())));
    }
    RabbitMQ::Outboxes outboxes(config->rabbit(), config->delayed());
    RabbitMQTest::Client client(node().url(false));
    client.consume(GetParam().consumed);
    auto start = std::chrono::steady_clock::now();
    client.publish(outboxes.exchange(1), outboxes.routingkey(1), "retry");
    EXPECT_EQ(client.next(10), "retry");
    // the broker holds it for the queue's whole delay: never sooner
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950));
}

INSTANTIATE_TEST_SUITE_P(
    Delayed, Retries,
    testing::Values(Retry{"the defaults: through the default exchange",
                          {"--rabbitmq-outbox=back", "--delayed-queues=1", "--temporary-declare=false"},
                          "back"},
                    Retry{"a main exchange, and a consumed queue not named after the outbox",
                          {"--rabbitmq-exchange=own-x", "--rabbitmq-queue=own", "--rabbitmq-outbox=own-outbox",
                           "--delayed-queues=1", "--temporary-declare=false"},
                          "own"}));

} // namespace

// The intake publishing through the real publisher threads to the private broker, the records read back
// with python3-pika: their members and order, files left in place or moved, and a broker that holds the
// confirmations back under a memory alarm.
#include "config/rabbit.h"
#include "fixtures/rabbitmq.h"
#include "foundation/event/loop.h"
#include "rabbitmq/check.h"
#include "rabbitmq/initialize.h"
#include "rabbitmq/publishers.h"
#include "rabbitmq/publishing/threads.h"
#include "rabbitmq/watchers.h"
#include "spool/directory.h"
#include "spool/helpers.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace
{

using namespace SpoolTest;

Fixtures::RabbitMQ &node()
{
    auto &shared = Fixtures::RabbitMQ::instance();
    EXPECT_EQ(shared.error, "");
    return shared;
}

/// The records of the queue as pika reads them; exactly `count`, else the test fails.
std::vector<Norvander::JSON::Value> read(const std::string &queue, size_t count)
{
    std::string command = std::string(KESTROM_SOURCE_DIR) + "/tests/spool/inbox.py " + std::to_string(node().port) +
                          " " + queue + " " + std::to_string(count);
    FILE *reader = popen(command.c_str(), "r");
    std::vector<Norvander::JSON::Value> result;
    if (reader == nullptr) return result;
    std::string text;
    char buffer[4096];
    while (size_t size = fread(buffer, 1, sizeof(buffer), reader))
        text.append(buffer, size);
    EXPECT_EQ(pclose(reader), 0) << command;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(Norvander::JSON::parse(text.substr(start, end - start).c_str()));
    return result;
}

std::string login()
{
    passwd *entry = getpwuid(geteuid());
    return entry != nullptr ? entry->pw_name : "";
}

struct Broker : ::testing::Test
{
    Directories dirs;
    Norvander::Event::ThreadLoop main;
    RabbitMQ::Watchers relay{&main};
    PublishingTest::Hub hub;
    std::string queue = "spool-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());

    /// The configuration with its topology declared.
    std::unique_ptr<Config::File> config(std::vector<std::string> extra = {}, bool inbox = true)
    {
        extra.push_back("--rabbitmq-address=" + node().url(false));
        extra.push_back("--rabbitmq-inbox=" + (inbox ? queue : std::string()));
        auto made = dirs.config(extra);
        RabbitMQ::Check check(made->rabbit().addresses(), true);
        EXPECT_TRUE(check.run(RabbitMQ::Initialize(made->rabbit(), made->delayed(), made->temporary())));
        return made;
    }
};

TEST_F(Broker, OneRecordPerRecipient)
{
    auto config = this->config({"--spool-delay=0"});
    RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
    Spool::Directory directory(&publishers, config->spool());
    std::string text = "Return-Path: <bounce@example.org>\r\n"
                       "X-KS-Envelope: other@example.net\r\n" +
                       message("a@example.org, Bee <b@example.org>", "c@example.org", "d@example.org");
    dirs.spool.write("message", text);
    auto records = read(queue, 4);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(eventually([&] { return !exists(dirs.in("message")); }));

    std::vector<std::string> recipients;
    for (const auto &record : records)
    {
        recipients.push_back(record["recipient"].str());
        EXPECT_EQ(record["envelope"].str(), "bounce@example.org");
        EXPECT_EQ(record["extracted"]["envelope"]["local"].str(), "bounce");
        EXPECT_EQ(record["extracted"]["envelope"]["domain"].str(), "example.org");
        EXPECT_EQ(record["extracted"]["recipient"]["domain"].str(), "example.org");
        EXPECT_EQ(record["extracted"]["subject"].str(), "spooled");
        EXPECT_TRUE(record["spool"].equals(records[0]["spool"]));
        EXPECT_TRUE(record["mime"].equals(records[0]["mime"]));
        EXPECT_TRUE(record.contains("hostname") && record.contains("received"));
        for (const char *server : {"connection", "mta", "ips", "checks", "message-id", "dsn"})
            EXPECT_FALSE(record.contains(server)) << server;
    }
    EXPECT_EQ(recipients,
              (std::vector<std::string>{"a@example.org", "b@example.org", "c@example.org", "d@example.org"}));
    EXPECT_EQ(records[1]["extracted"]["recipient"]["local"].str(), "b");
    // the x-ks- line left the message and chose nothing
    std::string mime = records[0]["mime"].str();
    EXPECT_EQ(mime.find("X-KS-"), std::string::npos);
    EXPECT_NE(mime.find("Return-Path: <bounce@example.org>"), std::string::npos);
    auto spool = records[0]["spool"];
    EXPECT_EQ(spool["directory"].str() + "/", dirs.spool.path(""));
    EXPECT_EQ(spool["file"].str(), "message");
    EXPECT_EQ(spool["size"].numeric(), static_cast<int64_t>(text.size()));
    EXPECT_EQ(spool["user"].str(), login());
}

TEST_F(Broker, KeptFilesComeAgainAtTheNextStart)
{
    auto config = this->config({"--spool-delay=0", "--spool-remove=0"});
    RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
    {
        Spool::Directory directory(&publishers, config->spool());
        dirs.spool.write("kept", message("a@example.org"));
        ASSERT_EQ(read(queue, 1).size(), 1u);
        // the lock goes with the finished task
        EXPECT_TRUE(eventually([&] { return lockable(dirs.in("kept")); }));
    }
    EXPECT_TRUE(exists(dirs.in("kept")));
    Spool::Directory again(&publishers, config->spool());
    auto records = read(queue, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["spool"]["file"].str(), "kept");
    EXPECT_TRUE(exists(dirs.in("kept")));
}

TEST_F(Broker, WithoutAnInboxQueueTheFileIsMoved)
{
    auto config = this->config({"--spool-delay=0"}, false);
    RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
    Spool::Directory directory(&publishers, config->spool());
    dirs.spool.write("unsent", message("a@example.org"));
    ASSERT_TRUE(eventually([&] { return names(dirs.fail.path("")).size() == 1; }));
    EXPECT_EQ(names(dirs.fail.path(""))[0].rfind("unsent.", 0), 0u);
    EXPECT_TRUE(names(dirs.spool.path("")).empty());
}

/// Raises the broker's memory alarm for one test and clears it again, also when the test fails.
struct Alarm
{
    Alarm() { EXPECT_EQ(node().ctl("set_vm_memory_high_watermark 0"), 0); }
    ~Alarm() { clear(); }
    void clear()
    {
        if (cleared) return;
        cleared = true;
        EXPECT_EQ(node().ctl("set_vm_memory_high_watermark 0.4"), 0);
    }
    /// Whether the broker reports an alarm.
    static bool raised()
    {
        return node().ctl("eval '[] =/= rabbit_alarm:get_alarms() orelse erlang:error(none).'") == 0;
    }
    bool cleared = false;
};

TEST_F(Broker, AMemoryAlarmHoldsTheFileUntilTheConfirmations)
{
    auto config = this->config({"--spool-delay=0", "--rabbitmq-publishers=1"});
    RabbitMQ::Publishers publishers(&hub, relay, nullptr, nullptr, nullptr, *config, nullptr);
    Spool::Directory directory(&publishers, config->spool());
    Alarm alarm;
    ASSERT_TRUE(eventually(Alarm::raised, 30));
    dirs.spool.write("blocked", message("a@example.org", "b@example.org"));
    // both records are out with the publisher, unconfirmed: the file stays, locked by its task
    ASSERT_TRUE(eventually([&] { return publishers.at(0).inflight() == 2; }));
    EXPECT_TRUE(exists(dirs.in("blocked")));
    EXPECT_FALSE(lockable(dirs.in("blocked")));
    alarm.clear();
    EXPECT_TRUE(eventually([&] { return !exists(dirs.in("blocked")); }, 30));
    EXPECT_EQ(read(queue, 2).size(), 2u);
    EXPECT_TRUE(names(dirs.fail.path("")).empty());
}

} // namespace

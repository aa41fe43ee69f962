// Live monitors of the attempt log: raw WebSocket clients on "/log" of a small console server.
#include "console.h"
#include "helpers.h"
#include "messages.h"

#include <optional>

namespace
{

using LogTest::Client;
using LogTest::eventually;

class MonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { console.attempts = &*attempts; }
    void TearDown() override
    {
        // Every client is gone by now; its stream must end on the writer's loop before that loop stops.
        EXPECT_TRUE(eventually([&] { return console.connections() == 0; }));
    }

    /// One attempt of a message to the recipient, with the description.
    void append(const std::string &recipient, const std::string &description)
    {
        Norvander::JSON::Value record(fjson_type_object);
        record.set("envelope", Norvander::JSON::Value("a@example.org"));
        record.set("recipient", Norvander::JSON::Value(recipient));
        Norvander::JSON::Value result(fjson_type_object);
        result.set("time", Norvander::JSON::Value("2024-05-01 10:00:00"));
        result.set("state", Norvander::JSON::Value("data"));
        result.set("result", Norvander::JSON::Value("accepted"));
        result.set("description", Norvander::JSON::Value(description));
        attempts->append(messages(record.str()), result);
        ++written;
    }
    /// Returns once every attempt so far has been offered to the monitors: a marker no test asks for, then its line.
    bool settle()
    {
        append("marker@marker.invalid", "marker");
        return eventually([&] { return LogTest::lines(config.text()).size() == written; });
    }
    /// The description and "skipped" of a message.
    static std::pair<std::string, int64_t> seen(const LogTest::Message &message)
    {
        const auto json = Norvander::JSON::parse(message.text.c_str());
        return {json["description"].str(), json["skipped"].numeric()};
    }
    /// Reads what is left: only pings may come; false when anything else does.
    static bool onlyPings(Client &client)
    {
        while (client.readable(0.2))
        {
            if (client.next(1).opcode != 9) return false;
            ++client.pings;
        }
        return true;
    }

    LogTest::Setup setup;
    LogTest::Messages messages{*setup.config};
    const Config::Log &config = setup.config->rabbit().log();
    LogTest::Console console;
    std::optional<Log::Attempts> attempts{std::in_place, setup.files, config};
    size_t written = 0;
};

TEST_F(MonitorTest, HoldsBackAfterTwoUnansweredPings)
{
    Client silent(console.port(), "/log?domain=example.net");
    ASSERT_TRUE(silent.roundtrip()) << "the stream reached the writer's loop";
    append("b@example.net", "m1");
    append("c@other.example", "n1");
    append("c@other.example", "n2");
    append("b@example.net", "m2");
    append("b@example.net", "m3");
    append("c@other.example", "n3");
    append("b@example.net", "m4");
    ASSERT_TRUE(settle());

    EXPECT_EQ(seen(silent.message()), std::make_pair(std::string("m1"), int64_t(0)));
    EXPECT_EQ(seen(silent.message()), std::make_pair(std::string("m2"), int64_t(0)))
        << "attempts that do not match use up no ping";
    EXPECT_TRUE(onlyPings(silent)) << "a client that never answers gets two messages";
    EXPECT_EQ(silent.pings, 2);

    silent.pong();
    silent.pong();
    ASSERT_TRUE(silent.roundtrip());
    append("b@example.net", "m5");
    EXPECT_EQ(seen(silent.message()), std::make_pair(std::string("m5"), int64_t(2)))
        << "m3 and m4 were held back, n3 does not count";
    silent.close();
    EXPECT_TRUE(silent.ends());
}

TEST_F(MonitorTest, AnUnsolicitedPongAddsNoAllowance)
{
    Client client(console.port(), "/log?domain=example.net");
    client.pong();
    client.pong();
    client.pong();
    ASSERT_TRUE(client.roundtrip()) << "the pongs were handled before any attempt";
    for (const char *description : {"m1", "m2", "m3", "m4", "m5"})
        append("b@example.net", description);
    ASSERT_TRUE(settle());
    EXPECT_EQ(seen(client.message()).first, "m1");
    EXPECT_EQ(seen(client.message()).first, "m2");
    EXPECT_TRUE(onlyPings(client)) << "pongs sent before any ping would have let more through";
}

TEST_F(MonitorTest, EveryMessageIsOneFragmentedTextMessageOfValidUtf8)
{
    Client client(console.port(), "/log");
    client.text("client messages are ignored");
    ASSERT_TRUE(client.roundtrip());
    EXPECT_TRUE(client.early.empty());

    const std::string tail(3000, 'x');
    append("b@example.net", "bad \xff byte, cut \xe2\x82 sequence, " + tail);
    const LogTest::Message message = client.message();
    ASSERT_GE(message.frames.size(), 4u) << "several pieces, then the end";
    EXPECT_EQ(message.frames.front().opcode, 1);
    for (size_t i = 0; i + 1 < message.frames.size(); ++i)
    {
        EXPECT_FALSE(message.frames[i].final) << i;
        EXPECT_FALSE(message.frames[i].payload.empty()) << i;
        if (i > 0)
        {
            EXPECT_EQ(message.frames[i].opcode, 0) << i;
        }
    }
    EXPECT_EQ(message.frames.back().opcode, 0);
    EXPECT_TRUE(message.frames.back().final);
    EXPECT_TRUE(message.frames.back().payload.empty());

    const auto json = Norvander::JSON::parse(message.text.c_str());
    EXPECT_EQ(json["description"].str(), "bad \xEF\xBF\xBD byte, cut \xEF\xBF\xBD sequence, " + tail);
    EXPECT_EQ(json["recipient"].str(), "b@example.net");
    EXPECT_EQ(json["domain"].str(), "example.net");
    const std::string end = "\"skipped\": 0 }";
    EXPECT_EQ(message.text.substr(message.text.size() - end.size()), end) << "skipped comes last";
}

TEST_F(MonitorTest, AClosedClientIsForgottenAndTheWriterStillStops)
{
    {
        Client client(console.port(), "/log");
        ASSERT_TRUE(client.roundtrip());
        append("b@example.net", "before");
        EXPECT_EQ(seen(client.message()).first, "before");
        client.close();
        EXPECT_TRUE(client.message().frames.empty());
        EXPECT_TRUE(client.closed) << "the close is answered";
        EXPECT_TRUE(client.ends());
    }
    ASSERT_TRUE(eventually([&] { return console.connections() == 0; })) << "the monitor is gone with its stream";
    append("b@example.net", "after");
    EXPECT_TRUE(settle()) << "attempts after the close are written and sent to nobody";

    // A client that only goes away (no close frame) ends its monitor too.
    {
        Client client(console.port(), "/log");
        ASSERT_TRUE(client.roundtrip());
    }
    ASSERT_TRUE(eventually([&] { return console.connections() == 0; }));
    attempts.reset();
    SUCCEED() << "the writer's loop ended";
}

} // namespace

#include "config/helpers.h"
#include "email/dsn.h"
#include "email/identifier.h"
#include "email/interval.h"
#include "email/jsonaddress.h"
#include "email/nextattempt.h"
#include "email/preferences.h"
#include "email/routingkeys.h"
#include "email/security.h"
#include "fixtures/command.h"
#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using Norvander::JSON::parse;
using Norvander::JSON::Value;

namespace
{

const std::vector<long> defaults{600, 600, 1800, 1800, 3600, 3600, 7200};

std::unique_ptr<Config::File> configuration(const std::vector<std::string> &extra)
{
    static ConfigTest::Build build;
    return build(extra);
}

std::string text(const char *value)
{
    return value == nullptr ? "(null)" : value;
}

} // namespace

TEST(EmailInterval, Table)
{
    const struct
    {
        const char *retries;
        std::vector<long> configured;
        std::vector<long> expected; // for attempts 1, 2, ...
    } cases[] = {
        {"300", defaults, {300, 300, 300, 300, 300, 300, 300, 300}},
        {"[60,120]", defaults, {120, 120, 120}},
        // what is not a positive number of seconds waits the shortest delay, never none
        {"[60,120,180.9,\"240s\",true,null]", defaults, {120, 180, 240, 1, 1, 1}},
        {"0", defaults, {1, 1}},
        {"-300", defaults, {1}},
        {"[60,-1,0.5]", defaults, {1, 1, 1}},
        {"[45]", defaults, {45, 45}},
        {"[]", defaults, {600, 1800, 1800, 3600, 3600, 7200, 7200, 7200}},
        {"\"300\"", defaults, {600, 1800}},
        {"null", defaults, {600, 1800, 1800, 3600}},
        {"{\"a\":1}", defaults, {600}},
        {"null", {30}, {30, 30}},
        {"null", {}, {600, 600}},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.retries);
        Email::Interval interval(parse(row.retries), row.configured);
        for (size_t i = 0; i < row.expected.size(); ++i)
            EXPECT_EQ(interval.delay(i + 1), row.expected[i]) << i + 1;
    }
}

TEST(EmailRoutingKeys, MembersAndFallbacks)
{
    auto config = configuration({"--rabbitmq-success=ok", "--rabbitmq-failure=bad", "--rabbitmq-retries=again",
                                 "--rabbitmq-dsn=notes", "--rabbitmq-exchange=mail"});
    const struct
    {
        const char *queues;
        const char *success, *failure, *retries, *dsn;
    } cases[] = {
        {"null", "ok", "bad", "again", "notes"},
        {"[\"success\"]", "ok", "bad", "again", "notes"},
        {"{\"retry\":\"old\",\"retries\":\"new\"}", "ok", "bad", "new", "notes"},
        {"{\"retry\":\"old\"}", "ok", "bad", "old", "notes"},
        {"{\"success\":null,\"failure\":7,\"dsn\":false}", nullptr, "7", "again", "false"},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.queues);
        Email::RoutingKeys keys(parse(row.queues), config->rabbit());
        EXPECT_EQ(text(keys.success()), text(row.success));
        EXPECT_EQ(text(keys.failure()), text(row.failure));
        EXPECT_EQ(text(keys.retries()), text(row.retries));
        EXPECT_EQ(text(keys.dsn()), text(row.dsn));
    }
    // Without an exchange the configured retries key would name no queue; a record's own key still counts.
    auto direct = configuration({"--rabbitmq-retries=again"});
    EXPECT_EQ(Email::RoutingKeys(Value(), direct->rabbit()).retries(), nullptr);
    EXPECT_EQ(text(Email::RoutingKeys(parse("{\"retries\":\"own\"}"), direct->rabbit()).retries()), "own");
    // Nothing configured: no keys at all.
    auto plain = configuration({"--rabbitmq-retries=", "--rabbitmq-dsn="});
    Email::RoutingKeys none(Value(), plain->rabbit());
    EXPECT_EQ(none.success(), nullptr);
    EXPECT_EQ(none.retries(), nullptr);
    EXPECT_EQ(none.dsn(), nullptr);
    EXPECT_EQ(text(none.get("other", "fallback")), "fallback");
}

TEST(EmailDsn, NotifyFlagsOrcptAndReturn)
{
    auto withKey = configuration({"--rabbitmq-dsn=notes"});
    auto withoutKey = configuration({"--rabbitmq-dsn="});
    const Email::JsonAddress parsed(Value("sender@example.org"), true);
    const Email::JsonAddress unparsed(Value("not an address"), true);
    const Email::JsonAddress missing(Value(), true);
    const struct
    {
        const char *name;
        const char *dsn;
        const Email::JsonAddress &envelope;
        bool key;
        int flags;
    } cases[] = {
        {"two words", R"({"notify":"SUCCESS,FAILURE"})", parsed, true, 3},
        {"lower case, blank after comma", R"({"notify":"success, delay"})", parsed, true, 5},
        {"blank before comma", R"({"notify":"SUCCESS ,FAILURE"})", parsed, true, 2},
        {"never", R"({"notify":"NEVER"})", parsed, true, 0},
        {"prefix only", R"({"notify":"SUCC,FAILURES"})", parsed, true, 0},
        {"unparsed envelope", R"({"notify":"SUCCESS,FAILURE"})", unparsed, true, 0},
        {"no envelope", R"({"notify":"SUCCESS,FAILURE"})", missing, true, 0},
        {"no dsn routing key", R"({"notify":"SUCCESS,FAILURE"})", parsed, false, 0},
        {"no dsn key: configured NEVER", "null", parsed, true, 0},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.name);
        const auto &config = row.key ? withKey : withoutKey;
        Email::RoutingKeys keys(parse(R"({"dsn":null})"), config->rabbit());
        Email::RoutingKeys configured(Value(), config->rabbit());
        Email::Dsn dsn(row.envelope, parse(row.dsn), configured, config->dsn());
        EXPECT_EQ(dsn.flags, row.flags);
        // A record that sets its own "dsn" routing key to null asks for nothing either.
        EXPECT_EQ(Email::Dsn(row.envelope, parse(row.dsn), keys, config->dsn()).flags, 0);
    }

    Email::RoutingKeys keys(Value(), withKey->rabbit());
    Email::Dsn defaults(parsed, Value(), keys, withKey->dsn());
    EXPECT_EQ(text(defaults.notify), "NEVER");
    EXPECT_EQ(text(defaults.ret), "HDRS");
    EXPECT_TRUE(defaults.headersOnly);
    EXPECT_EQ(defaults.orcpt, nullptr);
    EXPECT_EQ(defaults.envid, nullptr);

    Email::Dsn given(parsed, parse(R"({"ret":"hdrs","orcpt":"rfc822;a;b@example.org","envid":42})"), keys,
                     withKey->dsn());
    EXPECT_EQ(text(given.ret), "hdrs");
    EXPECT_FALSE(given.headersOnly);
    EXPECT_EQ(text(given.orcpt), "b@example.org");
    EXPECT_EQ(text(given.envid), "42");
    EXPECT_EQ(text(Email::Dsn(parsed, parse(R"({"orcpt":"plain@example.org"})"), keys, withKey->dsn()).orcpt),
              "plain@example.org");

    auto full = configuration({"--dsn-notify=FAILURE", "--dsn-ret=FULL", "--rabbitmq-dsn=notes"});
    Email::RoutingKeys fullKeys(Value(), full->rabbit());
    Email::Dsn configured(parsed, Value(), fullKeys, full->dsn());
    EXPECT_EQ(configured.flags, Email::Dsn::Failure);
    EXPECT_FALSE(configured.headersOnly);
}

TEST(EmailSecurity, Words)
{
    const std::pair<const char *, int> cases[] = {
        {"optional", 0}, {"Opportunistic", 1}, {"REQUIRED", 2},  {"verified", 3}, {"strict", 1},
        {"", 1},         {nullptr, 1},         {"required ", 1},
    };
    for (const auto &[word, level] : cases)
        EXPECT_EQ(Email::Security(word).level(), level) << text(word);
}

TEST(EmailPreferences, AddressesAndTime)
{
    Email::Preferences bad(parse(R"({"from":"not an address","to":"192.0.2.7"})"));
    EXPECT_EQ(DNS::Printable(bad.from()).data(), std::string("0.0.0.0"));
    EXPECT_EQ(DNS::Printable(bad.to()).data(), std::string("192.0.2.7"));
    EXPECT_EQ(bad.time(), 0.0);

    Email::Preferences full(parse(R"({"from":"2001:db8::1","to":true,"time":"2024-01-02 03:04:05.5"})"));
    EXPECT_EQ(DNS::Printable(full.from()).data(), std::string("2001:db8::1"));
    EXPECT_EQ(DNS::Printable(full.to()).data(), std::string("0.0.0.0"));
    EXPECT_DOUBLE_EQ(full.time(), 1704164645.5);

    Email::Preferences none(Value{});
    EXPECT_EQ(none.time(), 0.0);
    // A time that is no date is the present.
    Email::Preferences word(parse(R"({"time":"soon"})"));
    EXPECT_NEAR(word.time(), static_cast<double>(::time(nullptr)), 2.0);
}

TEST(EmailNextAttempt, DecisionsAndRecord)
{
    Value record = parse(R"({"nextattempt":{"time":"2020-01-01 00:00:00"}})");
    Email::NextAttempt next(record);
    EXPECT_EQ(record.str(), parse(R"({"nextattempt":{}})").str());

    next.prepare(1704164645.75);
    EXPECT_EQ(record.str(), parse(R"({"nextattempt":{"time":"2024-01-02 03:04:05"}})").str());
    EXPECT_EQ(next.state(), Email::NextAttempt::Message);
    next.prepare(0); // a time already set stays
    EXPECT_EQ(record["nextattempt"]["time"].str(), "2024-01-02 03:04:05");

    next.greylisted(Norvander::Dns::IpAddress("0.0.0.0"), Norvander::Dns::IpAddress("192.0.2.9"));
    EXPECT_EQ(record["nextattempt"].str(), parse(R"({"time":"2024-01-02 03:04:05","to":"192.0.2.9"})").str());
    next.greylisted(Norvander::Dns::IpAddress("2001:db8::5"), Norvander::Dns::IpAddress("::"));
    EXPECT_EQ(record["nextattempt"]["from"].str(), "2001:db8::5");

    next.fatal();
    EXPECT_FALSE(record.contains("nextattempt"));
    EXPECT_TRUE(next.dropped());
    // A later greylisting recreates and stores the object.
    next.greylisted(Norvander::Dns::IpAddress("192.0.2.1"), Norvander::Dns::IpAddress("192.0.2.2"));
    EXPECT_EQ(record.str(), parse(R"({"nextattempt":{"to":"192.0.2.2","from":"192.0.2.1"}})").str());

    // A rewrite's decision binds the message.
    next.fail();
    EXPECT_EQ(next.state(), Email::NextAttempt::Rewrite);
    EXPECT_FALSE(record.contains("nextattempt"));
    next.greylisted(Norvander::Dns::IpAddress("192.0.2.1"), Norvander::Dns::IpAddress("192.0.2.2"));
    next.fatal();
    EXPECT_FALSE(record.contains("nextattempt"));
    next.prepare(1704164645);
    EXPECT_EQ(next.state(), Email::NextAttempt::Rewrite);
    EXPECT_TRUE(record.contains("nextattempt"));

    Value delayed = parse("{}");
    Email::NextAttempt later(delayed);
    later.delay(0);
    EXPECT_EQ(later.state(), Email::NextAttempt::Undecided);
    later.delay(3600);
    EXPECT_EQ(later.state(), Email::NextAttempt::Rewrite);
    Email::Preferences read(delayed["nextattempt"]);
    EXPECT_NEAR(read.time(), static_cast<double>(::time(nullptr)) + 3600, 2.0);
}

namespace
{
// Seconds, server byte and counter of an identifier, as python3 decodes it.
std::string decoded(const std::string &identifier)
{
    return Fixtures::run("/usr/bin/python3 -c 'import base64,struct,sys; v=struct.unpack(\"<Q\", "
                         "base64.b64decode(sys.argv[1], validate=True))[0]; print(v>>32, (v>>24)&255, v&0xffffff)' '" +
                         identifier + "'");
}
} // namespace

TEST(EmailIdentifier, LayoutDecodedByPython)
{
    auto config = configuration({"--server-id=1234567"}); // low byte 0x87 = 135
    Email::Identifier first(1420070400, config->identifier());
    Email::Identifier second(1420070400, config->identifier());
    ASSERT_EQ(first.text().size(), 12u);
    EXPECT_EQ(first.text().back(), '=');
    EXPECT_EQ(decoded(first), "0 135 0\n");
    EXPECT_EQ(decoded(second), "0 135 1\n");
    Email::Identifier later(1700000000, config->identifier());
    EXPECT_EQ(decoded(later), std::to_string(1700000000 - 1420070400) + " 135 0\n");
    // Back to an earlier second, as a thread that read the clock just before another one took the lock: starting
    // that second's counter again would repeat the first identifier, so the later second goes on.
    const Email::Identifier again(1420070400, config->identifier());
    EXPECT_NE(again.text(), first.text());
    EXPECT_EQ(decoded(again), std::to_string(1700000000 - 1420070400) + " 135 1\n");
}

TEST(EmailIdentifier, ThreadsInOneSecondNeverCollide)
{
    auto config = configuration({"--server-id=9"});
    constexpr int each = 2000;
    std::vector<std::string> a, b;
    auto make = [&config](std::vector<std::string> &out)
    {
        for (int i = 0; i < each; ++i)
            out.push_back(Email::Identifier(1800000000, config->identifier()));
    };
    std::thread one(make, std::ref(a)), two(make, std::ref(b));
    one.join();
    two.join();
    std::set<std::string> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), size_t(2 * each));
}

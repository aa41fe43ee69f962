/*
 * The console's WebSocket streams of the running program, with python3-websockets clients as the browsers: /events
 * on the delivery state (its choice of object, the catalogue, the replayed and live counters), /log with per-client
 * filters, /logfile paging, and a SIGTERM while streams are open.
 */
#include "e2e/browser.h"
#include "e2e/harness.h"

#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using E2e::Child;
using E2e::Harness;
using E2e::Program;
using E2e::text;
using Norvander::JSON::Value;

const char *const token = "e2e streams token";

/// A browser with the streams' token unless told otherwise.
class Browser : public E2e::Browser
{
public:
    Browser(const std::string &name, const std::string &target, const std::vector<std::string> &sends = {},
            const std::string &bearer = token)
        : E2e::Browser(name, target, bearer, sends)
    {
    }
};

std::string record(const std::string &recipient, const std::string &domain, const std::string &members = "")
{
    const std::string mime = "From: s@" + domain + "\r\nTo: " + recipient + "@" + domain +
                             "\r\nSubject: stream\r\nMessage-ID: <" + recipient + "@" + domain + ">\r\n\r\nbody\r\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + "@" + domain + R"(","mime":")" +
           E2e::escaped(mime) + "\"" + members + "}";
}

/// The pools' names and the addresses of the sending MTAs among the loopback's sources whose state is "ok", as the
/// browser's catalogue gives them (every "pool" event's id twice).
std::pair<std::vector<std::string>, std::vector<std::string>> catalogue(const Browser &browser)
{
    std::vector<std::string> pools, mtas;
    for (const auto &message : browser.messages())
        if (text(message.get("event")) == "pool")
        {
            if (message.get("from").numeric() == message.get("pool").numeric())
                pools.push_back(text(message.get("name")));
        }
        else if (text(message.get("event")) == "mta")
        {
            const std::string address = text(message.get("mta"));
            if (text(message.get("state")) == "ok" &&
                std::find(E2e::sources.begin(), E2e::sources.end(), address) != E2e::sources.end())
                mtas.push_back(address);
        }
    return {pools, mtas};
}

class Streams : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Harness &harness = Harness::instance();
        ASSERT_EQ(harness.error, "");
        Program::settings(
            {E2e::tokenRow("streams", token), "insert into pools (name, description) values ('e2e', 'edge')"});
    }
};

TEST_F(Streams, EventsFollowTheChosenObjectAndEndWithTheProgram)
{
    Program program;
    program.start({"--render-enabled=false"});
    ASSERT_TRUE(program.ready()) << Program::output();

    // The sending MTAs are in the catalogue once their reverse lookups have answered.
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            Browser probe("probe", "/events?from=::1&to=127.0.0.1");
            E2e::waitFor([&] { return probe.count("mta") > 0; }, 10);
            return catalogue(probe).second == E2e::sources;
        },
        30));

    Browser root("root", "/events");
    Browser mta("mta", "/events?from=127.0.0.2");
    Browser pair("pair", "/events?from=127.0.0.2&to=127.0.0.12");
    Browser family("family", "/events?from=127.0.0.2&to=::1");
    Browser tagged("tagged", "/events?tag=blue");
    // d3.test is new to the program: its group is followed once its lookups have answered.
    Browser resolved("resolved", "/events?from=1&to=d3.test");

    // The catalogue: every pool, the default one too, then the sending MTAs.
    std::vector<Browser *> events = {&root, &mta, &pair, &family, &tagged, &resolved};
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            for (Browser *browser : events)
                if (catalogue(*browser).second != E2e::sources) return false;
            return true;
        },
        20))
        << root.dump() << family.dump() << Program::output()
        << Fixtures::readFile(Harness::instance().dir + "/browsers.log");
    for (Browser *browser : events)
        EXPECT_EQ(catalogue(*browser).first, (std::vector<std::string>{"default", "e2e"})) << browser->dump();
    // The followed object's state comes first; an IPv4 MTA and an IPv6 address make no pair to follow.
    EXPECT_NE(root.events().front(), "pool") << root.dump();
    EXPECT_NE(mta.events().front(), "pool") << mta.dump();
    EXPECT_EQ(family.events().front(), "pool") << family.dump();

    // The minute before, replayed within seconds, then a live second each second.
    ASSERT_TRUE(E2e::waitFor(
        [&]
        { return root.count("counters") >= 62 && tagged.count("counters") >= 62 && resolved.count("counters") >= 62; },
        20))
        << root.dump() << resolved.dump();
    EXPECT_EQ(family.count("counters"), 0u);
    for (const auto &message : tagged.messages())
    {
        if (text(message.get("event")) == "counters")
        {
            EXPECT_EQ(text(message.get("tag")), "blue");
        }
    }

    // A SIGTERM with streams open: a clean end, a close for every /events browser.
    EXPECT_EQ(program.stop(), 0) << Program::output();
    for (Browser *browser : events)
    {
        EXPECT_TRUE(browser->ended()) << browser->dump();
        EXPECT_EQ(browser->last(), "close 1001") << browser->dump();
    }
}

/// Five attempts for d1.test, three for d2.test.
void publishAttempts()
{
    Harness::instance().publish("outbox", {record("a", "d1.test", R"(,"tags":["blue"])"), record("b", "d2.test"),
                                           record("c", "d1.test"), record("d", "d2.test"), record("e", "d1.test"),
                                           record("f", "d2.test"), record("g", "d1.test"), record("h", "d1.test")});
}

TEST_F(Streams, LogfilePagesThroughTheAttemptsAndAnUpgradeNeedsALogin)
{
    Program program;
    program.start({"--render-enabled=false"});
    ASSERT_TRUE(program.ready()) << Program::output();
    publishAttempts();
    ASSERT_TRUE(E2e::waitFor(
        [&]
        {
            const std::string log = Fixtures::readFile(Program::sendLog());
            size_t lines = 0;
            for (size_t at = 0; (at = log.find("message:accepted", at)) != std::string::npos; ++at)
                ++lines;
            return lines == 8;
        },
        30))
        << Fixtures::readFile(Program::sendLog());
    // The record file is complete once the program has ended.
    EXPECT_EQ(program.stop(), 0) << Program::output();
    program.start({"--render-enabled=false", "--www-password=e2e secret"});
    ASSERT_TRUE(program.ready()) << Program::output();

    // Without a login the upgrade is refused, with a login's session it streams.
    Browser refused("refused", "/events", {}, "-");
    ASSERT_TRUE(refused.ended());
    EXPECT_EQ(refused.lines(), (std::vector<std::string>{"status 403"}));
    const std::string headers =
        Fixtures::run("curl -sS --max-time 10 -D - -o /dev/null -d 'password=e2e+secret' http://127.0.0.1:8485/login");
    const size_t at = headers.find("set-cookie: session=");
    ASSERT_NE(at, std::string::npos) << headers;
    Browser session("session", "/events", {}, headers.substr(at + 12, headers.find(';', at) - at - 12));
    EXPECT_TRUE(E2e::waitFor([&] { return session.count("pool") == 2; }, 20)) << session.dump();

    // Newest first: five, then three and the close.
    Browser pages("pages", "/logfile", {"5", "5"});
    ASSERT_TRUE(pages.ended(30)) << pages.dump();
    const auto messages = pages.messages();
    ASSERT_EQ(messages.size(), 8u) << pages.dump();
    EXPECT_EQ(pages.last(), "close 1005") << pages.dump();
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

// The live attempt monitor's records reach a raw client of the running program but never a python3-websockets one
// (nor does the close at shutdown, so its objects are still there at the exit). Enabled once that is found.
TEST_F(Streams, LogGivesEachClientItsOwnAttemptsAndEndsWithTheProgram)
{
    Program program;
    program.start({"--render-enabled=false"});
    ASSERT_TRUE(program.ready()) << Program::output();

    Browser d1("d1", "/log?domain=d1.test");
    Browser d2("d2", "/log?domain=d2.test");
    ASSERT_TRUE(E2e::waitFor([&] { return d1.has("open") && d2.has("open"); }, 20));
    // One at a time: a monitor sends a ping after each record and skips what comes while two are unanswered, so a
    // burst would reach a browser as its first records and a count of skipped ones.
    const std::pair<const char *, const char *> attempts[] = {
        {"a", "d1.test"}, {"b", "d2.test"}, {"c", "d1.test"}, {"d", "d2.test"}, {"e", "d1.test"}};
    for (const auto &[recipient, domain] : attempts)
    {
        Browser &browser = std::string(domain) == "d1.test" ? d1 : d2;
        const size_t before = browser.messages().size();
        Harness::instance().publish("outbox", {record(recipient, domain)});
        ASSERT_TRUE(E2e::waitFor([&] { return browser.messages().size() == before + 1; }, 30))
            << recipient << "@" << domain << "\n"
            << d1.dump() << d2.dump();
    }
    EXPECT_EQ(d1.messages().size(), 3u) << d1.dump();
    EXPECT_EQ(d2.messages().size(), 2u) << d2.dump();
    for (const auto &message : d1.messages())
    {
        EXPECT_EQ(text(message.get("domain")), "d1.test") << d1.dump();
        EXPECT_EQ(message.get("skipped").numeric(), 0) << d1.dump();
    }
    for (const auto &message : d2.messages())
        EXPECT_EQ(text(message.get("domain")), "d2.test") << d2.dump();
    // A SIGTERM with the streams open ends the program cleanly.
    EXPECT_EQ(program.stop(), 0) << Program::output();
}

} // namespace

/*
 * The console's live SMTP traffic stream /monitor on the running program: which connections a stream follows by its
 * variables (incoming ones from swaks and python's smtplib, outgoing ones to the sinks), the contents and previews it
 * asks for, the pause after a message ("interval"), a browser that answers no pings (a raw client), unsolicited
 * pongs, the refusals, the user-agent rule, a stream that goes while its spy follows a connection, and logins that
 * show a stream no password.
 */
#include "e2e/browser.h"
#include "e2e/harness.h"

#include "foundation/json/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using E2e::Browser;
using E2e::Child;
using E2e::Harness;
using E2e::Program;
using E2e::text;
using Norvander::JSON::Value;

const char *const token = "e2e monitor token";

/// An SMTP client on the program's port 2525: one session of `count` messages from m<i>@src.test, the last one
/// after `pause` seconds; with a flag file it waits after EHLO until the file exists.
const char *const sessionScript = R"(
import os, smtplib, sys, time
count, pause, flag = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
s = smtplib.SMTP('127.0.0.1', 2525, local_hostname='client.test')
s.ehlo()
if flag != '-':
    for i in range(400):
        if os.path.exists(flag):
            break
        time.sleep(0.05)
for i in range(1, count + 1):
    if i == count and pause > 0:
        time.sleep(pause)
    s.sendmail('m%d@src.test' % i, ['r@d3.test'],
               'From: m%d@src.test\r\nTo: r@d3.test\r\nSubject: monitor %d\r\n\r\nbody %d\r\n' % (i, i, i))
s.quit()
)";

/// One python smtplib session; see the script.
class Session
{
public:
    explicit Session(size_t count, double pause = 0, const std::string &flag = "-")
    {
        static const std::string script = []
        {
            const std::string path = Harness::instance().dir + "/session.py";
            std::ofstream(path) << sessionScript;
            return path;
        }();
        _child.start({"/usr/bin/python3", script, std::to_string(count), std::to_string(pause), flag},
                     Harness::instance().dir + "/sessions.log");
    }
    /// The exit status once ended within the time.
    int finish(double seconds = 30) { return _child.wait(seconds) ? _child.status() : -1; }

private:
    Child _child;
};

/// One swaks message to r@d3.test, subject "monitor swaks"; whether it was queued (its conversation is in
/// swaks.log).
bool swaks()
{
    const std::string log = Harness::instance().dir + "/swaks.log";
    Fixtures::run("swaks --server 127.0.0.1 --port 2525 --helo client.test --from s@src.test --to r@d3.test "
                  "--header 'Subject: monitor swaks' --body 'body' >" +
                  log + " 2>&1 || true");
    return Fixtures::readFile(log).find("message has been queued") != std::string::npos;
}

std::string record(const std::string &recipient, const std::string &domain, const std::string &members = "")
{
    const std::string mime = "From: s@" + domain + "\r\nTo: " + recipient + "@" + domain +
                             "\r\nSubject: monitor out\r\nMessage-ID: <" + recipient + "@" + domain +
                             ">\r\n\r\nbody\r\n";
    return R"({"envelope":"s@)" + domain + R"(","recipient":")" + recipient + "@" + domain + R"(","mime":")" +
           E2e::escaped(mime) + "\"" + members + "}";
}

/// What a stream saw, from its messages.
struct Seen
{
    explicit Seen(const Browser &browser)
    {
        messages = browser.messages();
        for (const auto &message : messages)
        {
            const std::string event = text(message.get("event"));
            events.push_back(event);
            if (event != "connect") continue;
            if (message.get("from").type() == fjson_type_string)
                ++incoming;
            else
                remotes.insert(text(message.get("to").get("ip")));
        }
    }
    /// A "received" or "sent" event whose message holds the text.
    bool line(const std::string &event, const std::string &part) const
    {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const Value &message) {
                               return text(message.get("event")) == event &&
                                      text(message.get("message")).find(part) != std::string::npos;
                           });
    }
    size_t count(const std::string &event) const { return std::count(events.begin(), events.end(), event); }
    /// The first "email" event, null without one.
    Value email() const
    {
        for (const auto &message : messages)
            if (text(message.get("event")) == "email") return message;
        return Value();
    }

    std::vector<Value> messages;
    std::vector<std::string> events;
    size_t incoming = 0;
    std::set<std::string> remotes;
};

std::string stripped(const std::string &dump)
{
    return dump.substr(0, 4000);
}

class Monitor : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Harness &harness = Harness::instance();
        ASSERT_EQ(harness.error, "");
        Program::settings({E2e::tokenRow("monitor", token)});
    }

    /// The program receiving from 127.0.0.1 into the inbox queue, with `extra` options.
    static bool start(Program &program, const std::vector<std::string> &extra = {})
    {
        std::vector<std::string> options = {"--smtp-range=127.0.0.1/32", "--rabbitmq-inbox=inbox"};
        options.insert(options.end(), extra.begin(), extra.end());
        program.start(options);
        if (!program.ready()) return false;
        if (E2e::waitFor([] { return swaks(); }, 30)) return true;
        ADD_FAILURE() << Fixtures::readFile(Harness::instance().dir + "/swaks.log");
        return false;
    }

    /// The program's output from `from` on holds no sanitizer report.
    static void clean(size_t from)
    {
        const std::string output = Program::output().substr(from);
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output.substr(0, 6000);
    }
};

TEST_F(Monitor, StreamsFollowTheConnectionsTheirVariablesName)
{
    Program program;
    const size_t offset = Program::output().size();
    ASSERT_TRUE(start(program)) << Program::output();

    struct Row
    {
        std::string query;
        /// An incoming connection is followed.
        bool incoming;
        /// The remote addresses of the outgoing connections followed, exactly; "any" for at least one.
        std::set<std::string> remotes;
        /// Message data ("mime") and a preview ("email") arrive.
        bool mime = false;
        bool email = false;
    };
    const std::set<std::string> any = {"any"};
    const std::vector<Row> rows = {
        {"", false, any},
        {"?in=1", true, {}},
        {"?in=1&out=1", true, any},
        {"?to=d1.test", false, {"127.0.0.11"}},
        {"?to=127.0.0.12", false, {"127.0.0.12"}},
        {"?in=yes&to=127.0.0.1", true, {}},
        {"?in=on&to=127.0.0.9", false, {}},
        {"?in=1&from=127.0.0.1", true, {}},
        {"?in=1&from=127.0.0.7", false, {}},
        {"?in=1&pool=nosuch", true, {}},
        {"?in=0&out=0&tag=blue", false, {"127.0.0.11"}},
        {"?tag=green", false, {}},
        {"?in=1&mime=1&render=1", true, {}, true, true},
        {"?to=d1.test&mime=1&render=true", false, {"127.0.0.11"}, true, true},
    };
    std::vector<std::unique_ptr<Browser>> browsers;
    for (size_t i = 0; i < rows.size(); ++i)
        browsers.push_back(std::make_unique<Browser>("row" + std::to_string(i), "/monitor" + rows[i].query, token));
    for (auto &browser : browsers)
        ASSERT_TRUE(E2e::waitFor([&] { return browser->has("open"); }, 20)) << browser->dump();

    // One incoming connection first; its followers are free again once it closed.
    ASSERT_TRUE(swaks());
    ASSERT_TRUE(E2e::waitFor([&] { return Seen(*browsers[1]).count("closed") == 1; }, 20)) << browsers[1]->dump();
    // Then two outgoing ones, to new destinations, one with the tag.
    Harness &harness = Harness::instance();
    harness.sink(0).clear();
    harness.sink(1).clear();
    harness.publish("outbox", {record("blue", "d1.test", R"(,"tags":["blue"])"), record("plain", "d2.test")});
    ASSERT_TRUE(E2e::waitFor(
        [&] { return harness.sink(0).transactions().size() == 1 && harness.sink(1).transactions().size() == 1; }, 30));

    auto subject = [](const Row &row) { return row.incoming ? "Subject: monitor swaks" : "Subject: monitor out"; };
    auto satisfied = [&](size_t i)
    {
        const Seen seen(*browsers[i]);
        const Row &row = rows[i];
        if (row.incoming != (seen.incoming > 0)) return false;
        if (row.remotes == any ? seen.remotes.empty() : seen.remotes != row.remotes) return false;
        // the sinks have the messages before every stream has their lines: those trail the connect
        if (row.incoming && !(seen.line("sent", "220 ") && seen.line("received", "MAIL FROM:<s@src.test>") &&
                              seen.line("sent", "250 2.1.5 Recipient OK")))
            return false;
        if (!row.remotes.empty() && !(seen.line("sent", "MAIL FROM:<s@") && seen.line("received", "250"))) return false;
        if (row.mime && !seen.line(row.incoming ? "received" : "sent", subject(row))) return false;
        return !row.email || seen.email().type() == fjson_type_object;
    };
    // Every stream has seen what it follows; then nothing more comes that it should not have seen.
    E2e::waitFor(
        [&]
        {
            for (size_t i = 0; i < rows.size(); ++i)
                if (!satisfied(i)) return false;
            return true;
        },
        20);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Seen seen(*browsers[i]);
        const Row &row = rows[i];
        SCOPED_TRACE("/monitor" + row.query);
        EXPECT_TRUE(satisfied(i)) << stripped(browsers[i]->dump());
        if (row.incoming)
        {
            // the whole conversation, from the greeting to the end
            EXPECT_EQ(seen.events.front(), "connect");
            EXPECT_TRUE(seen.line("sent", "220 ")) << stripped(browsers[i]->dump());
            EXPECT_TRUE(seen.line("received", "MAIL FROM:<s@src.test>"));
            EXPECT_TRUE(seen.line("sent", "250 2.1.5 Recipient OK"));
        }
        if (!row.remotes.empty())
        {
            EXPECT_TRUE(seen.line("sent", "MAIL FROM:<s@")) << stripped(browsers[i]->dump());
            EXPECT_TRUE(seen.line("received", "250"));
        }
        // the message data only to those that asked
        EXPECT_EQ(seen.line(row.incoming ? "received" : "sent", subject(row)), row.mime)
            << stripped(browsers[i]->dump());
        const Value email = seen.email();
        EXPECT_EQ(email.type() == fjson_type_object, row.email);
        if (!row.email || email.type() != fjson_type_object) continue;
        EXPECT_EQ(text(email.get("subject")), row.incoming ? "monitor swaks" : "monitor out");
        EXPECT_EQ(text(email.get("to").get(0).get("address")), row.incoming ? "r@d3.test" : "blue@d1.test");
        if (row.incoming)
            EXPECT_EQ(email.get("tags").type(), fjson_type_null);
        else
            EXPECT_EQ(text(email.get("tags").get(0)), "blue");
    }

    // Neither an address that does not parse nor a domain name that cannot be one.
    for (const char *query : {"?from=not-an-address", "?in=1&from=127.0.0.300"})
    {
        Browser refused("refused", std::string("/monitor") + query, token);
        ASSERT_TRUE(refused.ended()) << query;
        EXPECT_EQ(refused.last(), "status 400") << query;
    }
    browsers.clear();
    EXPECT_EQ(program.stop(), 0);
    clean(offset);
}

TEST_F(Monitor, AfterAMessageTheBulkyEventsPauseForTheIntervalAndALaggingBrowserGetsNone)
{
    Program program;
    const size_t offset = Program::output().size();
    ASSERT_TRUE(start(program)) << Program::output();

    Browser paced("paced", "/monitor?in=1&interval=2", token);
    // Browsers that answer no ping: one of them first sends pongs that answer nothing.
    auto lagging = Browser::raw("lagging", "/monitor?in=1", token, "raw");
    auto unasked = Browser::raw("unasked", "/monitor?in=1", token, "raw", 5);
    for (const Browser *browser : {&paced, lagging.get(), unasked.get()})
        ASSERT_TRUE(E2e::waitFor([&] { return browser->has("open"); }, 20)) << browser->dump();

    // Three messages on one connection, the third one 2.5 seconds after the second.
    Session session(3, 2.5);
    ASSERT_EQ(session.finish(), 0);
    for (const Browser *browser : {&paced, lagging.get(), unasked.get()})
        ASSERT_TRUE(E2e::waitFor([&] { return Seen(*browser).count("closed") == 1; }, 20)) << browser->dump();

    {
        // The second message started within the interval after the first one: nothing of it. The third one started
        // after it: the count of what was dropped comes first.
        const Seen seen(paced);
        SCOPED_TRACE(stripped(paced.dump()));
        EXPECT_TRUE(seen.line("received", "<m1@src.test>"));
        EXPECT_FALSE(seen.line("received", "<m2@src.test>"));
        const auto &messages = seen.messages;
        const auto third = std::find_if(
            messages.begin(), messages.end(),
            [](const Value &message) { return text(message.get("message")).find("m3@src.test") != std::string::npos; });
        ASSERT_NE(third, messages.end());
        ASSERT_NE(third, messages.begin());
        const Value &skipped = *(third - 1);
        EXPECT_EQ(text(skipped.get("event")), "skipped");
        EXPECT_GT(skipped.get("messages").numeric(), 2);
        EXPECT_EQ(seen.events.front(), "connect");
        EXPECT_EQ(seen.events.back(), "closed");
    }
    for (const Browser *browser : {lagging.get(), unasked.get()})
    {
        // Pinged after each message; from the second unanswered ping on only the events that are never dropped
        // arrive, the last one after the count of what was dropped. Pongs that answer nothing change nothing.
        const Seen seen(*browser);
        SCOPED_TRACE(stripped(browser->dump()));
        const auto lines = browser->lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "ping"), 3);
        EXPECT_TRUE(seen.line("received", "<m1@src.test>"));
        EXPECT_TRUE(seen.line("received", "<m2@src.test>"));
        EXPECT_FALSE(seen.line("received", "<m3@src.test>"));
        EXPECT_FALSE(seen.line("received", "QUIT"));
        EXPECT_FALSE(seen.line("received", "quit"));
        EXPECT_EQ(seen.events.front(), "connect");
        ASSERT_GE(seen.events.size(), 2u);
        EXPECT_EQ(seen.events.back(), "closed");
        EXPECT_EQ(seen.events[seen.events.size() - 2], "skipped");
    }

    // A stream that goes while its spy follows a connection: the session goes on and ends, which frees the spy.
    auto gone = Browser::raw("gone", "/monitor?in=1", token, "raw");
    ASSERT_TRUE(E2e::waitFor([&] { return gone->has("open"); }, 20)) << gone->dump();
    const std::string flag = Harness::instance().dir + "/go";
    std::remove(flag.c_str());
    Session held(1, 0, flag);
    ASSERT_TRUE(E2e::waitFor([&] { return Seen(*gone).line("received", "client.test"); }, 20)) << gone->dump();
    gone->kill();
    // A round trip through the console before the session goes on, which lets the close come first.
    Browser after("after", "/monitor?in=1", token);
    ASSERT_TRUE(E2e::waitFor([&] { return after.has("open"); }, 20));
    std::ofstream(flag) << "go";
    ASSERT_EQ(held.finish(), 0);
    ASSERT_TRUE(swaks());
    // The stream after it joined the held connection at its next transaction, then followed the next connection.
    ASSERT_TRUE(E2e::waitFor([&] { return Seen(after).count("closed") == 2; }, 20)) << after.dump();
    const Seen picked(after);
    EXPECT_TRUE(text(picked.messages.front().get("message")).find("<m1@src.test>") != std::string::npos)
        << after.dump();
    EXPECT_EQ(picked.count("connect"), 1u);

    EXPECT_EQ(program.stop(), 0);
    clean(offset);
}

TEST_F(Monitor, RefusedWithoutRenderingAndPreviewsOnlyForTheConfiguredUserAgent)
{
    {
        Program program;
        ASSERT_TRUE(start(program, {"--render-enabled=false"})) << Program::output();
        Browser refused("disabled", "/monitor?in=1", token);
        ASSERT_TRUE(refused.ended());
        EXPECT_EQ(refused.last(), "status 403");
    }
    Program program;
    ASSERT_TRUE(start(program, {"--render-useragent=kestrom-console"})) << Program::output();
    auto console = Browser::raw("console", "/monitor?in=1&render=1", token, "kestrom-console");
    auto other = Browser::raw("other", "/monitor?in=1&render=1", token, "kestrom-console/2");
    for (const Browser *browser : {console.get(), other.get()})
        ASSERT_TRUE(E2e::waitFor([&] { return browser->has("open"); }, 20)) << browser->dump();
    ASSERT_TRUE(swaks());
    for (const Browser *browser : {console.get(), other.get()})
        ASSERT_TRUE(E2e::waitFor([&] { return Seen(*browser).count("closed") == 1; }, 20)) << browser->dump();
    EXPECT_EQ(Seen(*console).count("email"), 1u) << console->dump();
    EXPECT_EQ(Seen(*other).count("email"), 0u) << other->dump();
}

TEST_F(Monitor, CredentialsNeverReachAStream)
{
    // with a login engine only a logged-in client relays, so the program is not started by a plain swaks
    Program program;
    std::vector<std::string> options = {"--smtp-range=127.0.0.1/32", "--rabbitmq-inbox=inbox"};
    for (auto &option : E2e::logins("mx.monitor.test"))
        options.push_back(option);
    program.start(options);
    ASSERT_TRUE(program.ready()) << Program::output();
    Browser browser("credentials", "/monitor?in=1", token);
    ASSERT_TRUE(E2e::waitFor([&] { return browser.has("open"); }, 20)) << browser.dump();
    // PLAIN with an initial response, LOGIN with the name and password on lines of their own
    for (const char *mechanism : {"PLAIN", "LOGIN"})
    {
        const std::string transcript = Fixtures::run(
            "swaks --server 127.0.0.1 --port 2525 --helo client.test --tls --auth " + std::string(mechanism) +
            " --auth-user alice --auth-password secret --from s@src.test --to r@d3.test --body 'body' 2>&1");
        ASSERT_NE(transcript.find("<~  235 "), std::string::npos) << transcript;
    }
    ASSERT_TRUE(E2e::waitFor([&] { return Seen(browser).count("closed") == 2; }, 20)) << browser.dump();
    const std::string dump = browser.dump();
    EXPECT_NE(dump.find("AUTH PLAIN"), std::string::npos) << dump;
    EXPECT_NE(dump.find("****"), std::string::npos) << dump;
    // "secret", base64 of "\0alice\0secret" and of "secret" (the user name may show, as the logs name it)
    for (const char *secret : {"secret", "AGFsaWNlAHNlY3JldA==", "c2VjcmV0"})
        EXPECT_EQ(dump.find(secret), std::string::npos) << secret << "\n" << dump;
}

} // namespace

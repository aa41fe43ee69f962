/*
 * Feeds received messages, downloads and web requests to the three log writers and compares the
 * text lines and binary records they leave behind. The first two tests need no file: they check
 * how a parsed JSON object turns into a reception time and a report flag. The tests that append
 * directly keep their writers in an inner block and read the files after it, when destruction has
 * finished the output. The last test sends a request over a loopback socket instead, so that
 * address and time come from a live connection and its loop.
 */
#include "foundation/toolbox/zone.h"
#include "helpers.h"
#include "httpd/connection.h"
#include "httpd/features.h"
#include "httpd/handler.h"
#include "httpd/header.h"
#include "httpd/server.h"
#include "log/downloads.h"
#include "log/received.h"
#include "log/www.h"
#include "network/loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <ev.h>

namespace
{

using LogTest::eventually;
using LogTest::lines;
using LogTest::records;
using LogTest::texts;

// 2024-05-01 12:00:00 UTC.
constexpr double instant = 1714564800.0;

Norvander::JSON::Value json(const std::string &text)
{
    return Norvander::JSON::parse(text.c_str());
}

// The "received" member sets the time if its text is one of the accepted date forms; otherwise the
// record takes the current time. So "2024-05-01 12:00:00.25" gives 1714564800.25, while the same
// date with a trailing Z, a lone point or a bare number falls back to the clock.
TEST(ReceivedRecord, TimeOfReception)
{
    const struct
    {
        const char *what;
        const char *member;
        double time; // 0: the current time
    } cases[] = {
        {"database form", R"("2024-05-01 12:00:00")", instant},
        {"with a fraction", R"("2024-05-01 12:00:00.25")", instant + 0.25},
        {"RFC 1123", R"("Wed, 01 May 2024 12:00:00 GMT")", instant},
        {"RFC 850", R"("Wednesday, 01-May-24 12:00:00 GMT")", instant},
        {"asctime", R"("Wed May  1 12:00:00 2024")", instant},
        {"one character after the seconds", R"("2024-05-01 12:00:00Z")", 0},
        {"a lone point", R"("2024-05-01 12:00:00.")", 0},
        {"a number", "1714564800", 0},
        {"missing", "", 0},
    };
    // The result must not depend on the local zone. New York is four hours behind UTC in May, so a
    // date wrongly read as local time would come out as instant + 14400 there.
    for (const char *zone : {"UTC", "America/New_York"})
    {
        Zone set(zone);
        for (const auto &row : cases)
        {
            // An empty member string yields "{}", so that row tests an absent member and not an
            // empty text.
            const std::string text = *row.member ? std::string(R"({"received":)") + row.member + "}" : "{}";
            // The clock is read on both sides of the construction, which bounds a fallback time
            // even if the second changes in between.
            const double before = static_cast<double>(::time(nullptr));
            const Log::ReceivedRecord record(json(text));
            const double after = static_cast<double>(::time(nullptr));
            if (row.time != 0)
                EXPECT_DOUBLE_EQ(record.time(), row.time) << row.what << " in " << zone;
            else
            {
                EXPECT_GE(record.time(), before) << row.what << " in " << zone;
                EXPECT_LE(record.time(), after) << row.what << " in " << zone;
                // The fallback is in whole seconds: a time such as 100.7 would be cut to 100 here
                // and differ.
                EXPECT_EQ(record.time(), static_cast<double>(static_cast<long>(record.time()))) << row.what;
            }
        }
    }
}

// Numbers act as if cut to an integer before they are compared with zero: 0.5 is false, 1.5 and -3
// are true. The strings are true whatever they say, even "" and "false", while null, the object
// and the array are false.
TEST(ReceivedRecord, Report)
{
    const struct
    {
        const char *member;
        bool report;
    } cases[] = {
        {"true", true},  {"false", false},      {"1", true},      {"-3", true},    {"0", false},
        {"0.5", false},  {"1.5", true},         {R"("0")", true}, {R"("")", true}, {R"("false")", true},
        {"null", false}, {R"({"a":1})", false}, {"[1]", false},
    };
    for (const auto &row : cases)
        EXPECT_EQ(Log::ReceivedRecord(json(std::string(R"({"report":)") + row.member + "}")).report(), row.report)
            << row.member;
    EXPECT_FALSE(Log::ReceivedRecord(json("{}")).report());
}

// A parsed request head over text of its own.
class Head
{
public:
    explicit Head(const std::string &line) : _text(line + "\r\nHost: x\r\n\r\n"), header(_text.data(), _text.size()) {}

private:
    // Has to stay declared above the header. Members are initialised in the order of declaration,
    // and the header is built from this string's buffer.
    std::string _text;

public:
    Norvander::Httpd::Header header;
};

TEST(Logs, DefaultLinesAndRecords)
{
    LogTest::Setup setup;
    const auto &config = *setup.config;
    {
        // The writers end with this block, so the files are complete when lines() and records()
        // read them below.
        Log::Received received(setup.files, config.receivedLog());
        Log::Downloads downloads(setup.files, config.downloadLog());
        Log::Www www(setup.files, config.web().log());
        received.append(json(R"({"received":"2024-05-01 12:00:00","message-id":"<id@x>","envelope":"a@x",)"
                             R"("recipient":"b@y","connection":{"remote-ip":"192.0.2.7","local-ip":"198.51.100.1"}})"));
        // No identifier, a recipient that is no string, no connection object.
        received.append(json(R"({"received":"2024-05-01 12:00:00","envelope":"a@x","recipient":["b@y"],)"
                             R"("connection":"none"})"));
        // The half second shows only in the binary record, which holds the time as a double; the
        // text line has whole seconds.
        downloads.append("https://example.com/a.png", instant + 0.5);
        // The temporary Head, and the text under its header, is gone after this statement, so
        // append() has to take what the writer needs before it returns.
        www.append(instant, Norvander::Dns::IpAddress("192.0.2.1"), Head("GET /index.html?x=1 HTTP/1.1").header,
                   "admin");
    }
    // Absent addresses become [-], but an absent message id vanishes together with its space: the
    // second line runs from the date straight into <a@x>. The array recipient appears as its JSON
    // text.
    EXPECT_EQ(lines(config.receivedLog().text()),
              (std::vector<std::string>{"[2024-05-01 12:00:00] <id@x> <a@x> <b@y> [192.0.2.7] [198.51.100.1]",
                                        R"([2024-05-01 12:00:00]<a@x> <[ "b@y" ]> [-] [-])"}));
    EXPECT_EQ(lines(config.downloadLog().text()),
              (std::vector<std::string>{"[2024-05-01 12:00:00] https://example.com/a.png"}));
    EXPECT_EQ(lines(config.web().log().text()),
              (std::vector<std::string>{"192.0.2.1 [2024-05-01 12:00:00] (admin) GET /index.html?x=1"}));

    const auto received = records(config.receivedLog().binary());
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].identifier(), 2000u);
    EXPECT_EQ(texts(received[0]),
              (std::vector<std::string>{"2024-05-01 12:00:00", "<id@x>", "a@x", "b@y", "192.0.2.7", "198.51.100.1"}));
    // In the record the absent values keep their places and read as null, so the positions of the
    // six scalars do not shift.
    EXPECT_EQ(texts(received[1]),
              (std::vector<std::string>{"2024-05-01 12:00:00", "null", "a@x", R"([ "b@y" ])", "null", "null"}));

    const auto downloads = records(config.downloadLog().binary());
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].identifier(), 3000u);
    ASSERT_EQ(downloads[0].count(), 2u);
    EXPECT_STREQ(downloads[0].scalar(0).data(), "https://example.com/a.png");
    ASSERT_EQ(downloads[0].scalar(1).type(), Ferrolyn::Scalar::Double);
    EXPECT_DOUBLE_EQ(downloads[0].scalar(1).real(), instant + 0.5);

    const auto www = records(config.web().log().binary());
    ASSERT_EQ(www.size(), 1u);
    EXPECT_EQ(www[0].identifier(), 4001u);
    // The record puts the request before the user, the reverse of their order in the text line.
    EXPECT_EQ(texts(www[0]),
              (std::vector<std::string>{"192.0.2.1", "2024-05-01 12:00:00", "GET /index.html?x=1", "admin"}));
}

// HEAD and OPTIONS are logged as UNKNOWN, DELETE and POST under their own names. A null user gives
// the same (none) as the user "none".
TEST(Logs, WwwRequests)
{
    LogTest::Setup setup;
    const auto &log = setup.config->web().log();
    // With its slash the target has 4996 characters, and "POST " makes the request text 5001 long;
    // line and record must both carry it uncut.
    const std::string target = "/" + std::string(4995, 'a');
    // Longer than what is kept of a user name: the first 255 characters remain, in the line and in
    // the record.
    const std::string user(300, 'u');
    {
        Log::Www www(setup.files, log);
        const Norvander::Dns::IpAddress ip("2001:db8::1");
        www.append(instant, ip, Head("HEAD /h HTTP/1.1").header, "none");
        www.append(instant, ip, Head("OPTIONS * HTTP/1.1").header, "none");
        www.append(instant, ip, Head("DELETE /d HTTP/1.1").header, nullptr);
        www.append(instant, ip, Head("POST " + target + " HTTP/1.1").header, user.c_str());
    }
    const auto written = lines(log.text());
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[0], "2001:db8::1 [2024-05-01 12:00:00] (none) UNKNOWN /h");
    EXPECT_EQ(written[1], "2001:db8::1 [2024-05-01 12:00:00] (none) UNKNOWN *");
    EXPECT_EQ(written[2], "2001:db8::1 [2024-05-01 12:00:00] (none) DELETE /d");
    EXPECT_EQ(written[3], "2001:db8::1 [2024-05-01 12:00:00] (" + user.substr(0, 255) + ") POST " + target);
    const auto read = records(log.binary());
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(texts(read[3])[2], "POST " + target);
    EXPECT_EQ(texts(read[3])[3], user.substr(0, 255));
}

// An empty format still produces a line for each append, with nothing in it. Records do not go
// through the format, so both are there as usual.
TEST(Logs, EmptyFormatGivesEmptyLines)
{
    LogTest::Setup setup({"--download-log-format="});
    const auto &log = setup.config->downloadLog();
    {
        Log::Downloads downloads(setup.files, log);
        downloads.append("a", instant);
        downloads.append("b", instant);
    }
    EXPECT_EQ(lines(log.text()), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(records(log.binary()).size(), 2u);
}

TEST(Logs, LineThatFailsToRenderIsSkipped)
{
    // For the address 'bad' the template computes a remainder by zero and rendering fails; the
    // other two take the else branch and print themselves.
    LogTest::Setup setup({"--download-log-format={if $url == 'bad'}{$url % 0}{else}{$url}{/if}"});
    const auto &log = setup.config->downloadLog();
    {
        Log::Downloads downloads(setup.files, log);
        downloads.append("good", instant);
        downloads.append("bad", instant);
        downloads.append("after", instant);
    }
    EXPECT_EQ(lines(log.text()), (std::vector<std::string>{"good", "after"}));
    // The failure costs the text line alone: three records stand against two lines.
    EXPECT_EQ(records(log.binary()).size(), 3u);
    EXPECT_TRUE(setup.logged("[Logs] failed to render a line for " + std::string(log.text()) +
                             ": RunTimeError: Division by zero"));
}

// A request through a real console connection: the client's address and the loop's time.
class Console : public Norvander::Httpd::Handler
{
public:
    explicit Console(Log::Www &www) : _www(www) {}
    Norvander::Httpd::Pending *onFetch(Norvander::Httpd::Connection *connection,
                                       const Norvander::Httpd::Header &header) override
    {
        _www.append(connection->server()->loop(), connection, header, "admin");
        connection->close(Norvander::Httpd::Features(header), 404, "");
        // Counted last, so a test that sees the count at 1 knows that append() has already been
        // called.
        ++requests;
        return nullptr;
    }
    std::atomic<int> requests{0};

private:
    Log::Www &_www;
};

TEST(Logs, WwwThroughAConnection)
{
    LogTest::Setup setup;
    const auto &log = setup.config->web().log();
    Testing::Loop loop;
    {
        Log::Www www(setup.files, log);
        Console console(www);
        Norvander::Httpd::Server server(&loop, nullptr, &console, 0);
        // Port 0 leaves the choice of a free port to the system; the client gets the number from
        // port() afterwards.
        ASSERT_TRUE(server.listen(Norvander::Dns::IpAddress("127.0.0.1"), 0, false));
        const uint16_t port = server.port(false);
        // The client uses blocking calls, so it needs its own thread while this one runs the
        // server's loop.
        std::thread client(
            [port]
            {
                const int fd = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address = {};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
                {
                    const std::string request = "GET /a?b=c HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
                    (void)!write(fd, request.data(), request.size());
                    char buffer[512];
                    // Reads and drops the answer until the server closes the connection, which
                    // ends the loop with 0, or until an error gives -1.
                    while (read(fd, buffer, sizeof buffer) > 0)
                    {
                    }
                }
                close(fd);
            });
        const double before = ev_now(loop.loop());
        const bool answered = loop.runUntil([&] { return console.requests == 1; });
        // Joined before the assertion: a failed ASSERT returns from the test, and destroying a
        // thread that is still joinable terminates the process.
        client.join();
        ASSERT_TRUE(answered);
        loop.runUntil([&] { return server.connections() == 0; });
        // The writer is still alive and writes on its own thread, so the line has to be waited
        // for.
        ASSERT_TRUE(eventually([&] { return lines(log.text()).size() == 1; }));
        const auto line = lines(log.text())[0];
        Norvander::Toolbox::DateTime date(before);
        const std::string prefix = "127.0.0.1 [";
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - std::string("] (admin) GET /a?b=c").size()), "] (admin) GET /a?b=c");
        // The date takes 19 characters, and dates in this form sort as text in the order of time,
        // so comparing strings shows that the logged time is not before the loop's earlier time.
        EXPECT_GE(line.substr(prefix.size(), 19), std::string(date.sql(false)));
    }
}

} // namespace

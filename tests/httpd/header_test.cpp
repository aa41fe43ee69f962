#include "httpd/cookies.h"
#include "httpd/features.h"
#include "httpd/header.h"
#include "httpd/variables.h"

#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>
#include <string>

using namespace Norvander::Httpd;

namespace
{

/// A head kept alive with its text, since the parser writes into it.
struct Parsed
{
    explicit Parsed(std::string head) : text(std::move(head)), header(text.data(), text.size()) {}
    std::string text;
    Header header;
};

std::string failure(std::string text)
{
    try
    {
        Header header(text.data(), text.size());
        return "";
    }
    catch (const std::runtime_error &error)
    {
        return error.what();
    }
}

TEST(Header, ErrorsAndMethodPrefixes)
{
    struct Case
    {
        const char *what;
        const char *head;
        const char *error;
    } cases[] = {
        {"too short", "GE", "HTTP method not recognized"},
        {"lower-case method", "get / HTTP/1.1\r\n\r\n", "HTTP method not recognized"},
        {"unknown method", "BREW / HTTP/1.1\r\n\r\n", "HTTP method not recognized"},
        {"a longer word taken as its prefix", "GETS / HTTP/1.1\r\n\r\n", "resource missing in header"},
        {"method without space", "GET\r\n\r\n", "resource missing in header"},
        {"request line without line feed", "GET / HTTP/1.1", "invalid header"},
        {"target only: its line end is eaten as whitespace", "GET /\r\n\r\n", "invalid header"},
        {"line without colon", "GET / HTTP/1.1\r\nHost example\r\n\r\n", "colon is missing"},
        {"line without CR LF", "GET / HTTP/1.1\r\nHost: x\n\n", "end-of-line at http header missing"},
        {"good", "PATCH /x HTTP/1.1\r\nHost: x\r\n\r\n", ""},
        // Heads that another parser on the way may frame otherwise.
        {"space before the colon", "POST / HTTP/1.1\r\nContent-Length : 5\r\n\r\n", "invalid header"},
        {"tab before the colon", "POST / HTTP/1.1\r\nContent-Length\t: 5\r\n\r\n", "invalid header"},
        {"folded line", "GET / HTTP/1.1\r\nX-A: a\r\n X-B: c\r\n\r\n", "invalid header"},
        {"empty name", "GET / HTTP/1.1\r\n: c\r\n\r\n", "invalid header"},
        {"bare LF inside a line", "POST / HTTP/1.1\r\nHost: a\nContent-Length: 5\r\n\r\n", "invalid header"},
        {"bare CR inside a value", "GET / HTTP/1.1\r\nHost: a\rb\r\n\r\n", "invalid header"},
        {"tab inside a value", "GET / HTTP/1.1\r\nHost: a\tb\r\n\r\n", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failure(c.head), c.error) << c.what;
    EXPECT_EQ(failure(std::string("POST / HTTP/1.1\r\nContent-Length: 5\0 0\r\n\r\n", 41)), "invalid header");
}

TEST(Header, RequestLineAndLines)
{
    Parsed p("GET /a?b=1 HTTP/1.1\r\nHost: example\r\nCookie:\r\nX-Next:   spaced value\r\nx-next: two\r\n\r\n");
    const Header &h = p.header;
    EXPECT_EQ(h.method().method, Method::GET);
    EXPECT_STREQ(h.resource().target, "/a?b=1");
    auto path = h.resource().path();
    EXPECT_EQ(std::string(path.data, path.size), "/a");
    auto variables = h.resource().variables();
    EXPECT_EQ(std::string(variables.data, variables.size), "b=1");
    EXPECT_EQ(h.version().major, 1);
    EXPECT_EQ(h.version().minor, 1);
    // An empty value stays empty and does not swallow the next line.
    ASSERT_NE(h.get("cookie"), nullptr);
    EXPECT_STREQ(h.get("cookie"), "");
    EXPECT_STREQ(h.get("HOST"), "example");
    const char *first = h.get("x-next");
    EXPECT_STREQ(first, "spaced value");
    EXPECT_STREQ(h.next(first), "two");
    EXPECT_EQ(h.next(h.next(first)), nullptr);

    Header copy(h);
    p.text.assign(p.text.size(), 'z');
    EXPECT_STREQ(copy.get("host"), "example");
    EXPECT_STREQ(copy.resource().target, "/a?b=1");
}

TEST(Header, Versions)
{
    struct Case
    {
        const char *line;
        int major, minor;
        bool keepalive;
    } cases[] = {
        {"GET / HTTP/1.0", 1, 0, false}, {"GET / HTTP/1.1", 1, 1, true},  {"GET / HTTP/2.0", 2, 0, true},
        {"GET / XYZ", 1, 0, false},      {"GET / HTTP/x.y", 0, 0, false},
    };
    for (const auto &c : cases)
    {
        Parsed p(std::string(c.line) + "\r\n\r\n");
        EXPECT_EQ(p.header.version().major, c.major) << c.line;
        EXPECT_EQ(p.header.version().minor, c.minor) << c.line;
        EXPECT_EQ(p.header.keepalive(), c.keepalive) << c.line;
    }
}

TEST(Header, ConnectionTokens)
{
    struct Case
    {
        const char *version;
        const char *connection;
        bool keepalive;
        bool upgrade;
    } cases[] = {
        {"1.0", "keep-alive", true, false},
        {"1.0", "Upgrade", false, true},
        {"1.1", "Upgrade", true, true},
        {"1.0", "Upgrade, keep-alive", true, true},
        {"1.1", "close, keep-alive", false, false},
        {"1.1", "close", false, false},
        {"1.0", "keep-alive ", false, false},
    };
    for (const auto &c : cases)
    {
        Parsed p(std::string("GET / HTTP/") + c.version + "\r\nConnection: " + c.connection + "\r\n\r\n");
        EXPECT_EQ(p.header.keepalive(), c.keepalive) << c.connection;
        EXPECT_EQ(p.header.connection("upgrade"), c.upgrade) << c.connection;
    }
}

TEST(Header, BodiesAndUpgrades)
{
    struct Case
    {
        const char *head;
        bool chunked;
        int64_t length;
        bool complete;
        bool expect;
        bool websocket;
    } cases[] = {
        {"POST / HTTP/1.1\r\nContent-Length: 12\r\n", false, 12, false, false, false},
        {"POST / HTTP/1.1\r\nContent-Length: 0\r\n", false, 0, true, false, false},
        {"POST / HTTP/1.1\r\nContent-Length: abc\r\n", false, 0, true, false, false},
        // Past 32 bits a length must stay large, never wrap to a small or zero value.
        {"POST / HTTP/1.1\r\nContent-Length: 4294967296\r\n", false, 4294967296LL, false, false, false},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n", false, INT64_MAX, false, false, false},
        {"POST / HTTP/1.1\r\nContent-Length: -5\r\n", false, -5, false, false, false},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n", true, 0, false, false, false},
        {"PUT / HTTP/1.1\r\nExpect: 100-Continue\r\n", false, 0, true, true, false},
        {"GET / HTTP/1.1\r\nExpect: 100-continue\r\n", false, 0, true, false, false},
        {"GET /ws HTTP/1.1\r\nUpgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Key: k\r\n"
         "Sec-WebSocket-Version: 13\r\n",
         false, 0, true, false, true},
        {"GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n", false, 0,
         true, false, false},
        {"GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n"
         "Sec-WebSocket-Version: 8\r\n",
         false, 0, true, false, false},
    };
    for (const auto &c : cases)
    {
        Parsed p(std::string(c.head) + "\r\n");
        EXPECT_EQ(p.header.chunked(), c.chunked) << c.head;
        EXPECT_EQ(p.header.contentLength(), c.length) << c.head;
        EXPECT_EQ(p.header.complete(), c.complete) << c.head;
        EXPECT_EQ(p.header.expect100continue(), c.expect) << c.head;
        EXPECT_EQ(p.header.websocket(), c.websocket) << c.head;
    }
}

TEST(Header, IfModifiedSinceFormats)
{
    const int64_t instant = 784111777; // Sun, 06 Nov 1994 08:49:37 GMT
    const char *same[] = {"1994-11-06 08:49:37", "1994-11-06 08:49:37.25", "Sun, 06 Nov 1994 08:49:37 GMT",
                          "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"};
    for (const char *value : same)
    {
        Parsed p(std::string("GET / HTTP/1.1\r\nIf-Modified-Since: ") + value + "\r\n\r\n");
        EXPECT_EQ(p.header.ifModifiedSince(), instant) << value;
    }
    Parsed none("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(none.header.ifModifiedSince(), 0);
    Parsed trailing("GET / HTTP/1.1\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT junk\r\n\r\n");
    EXPECT_NEAR(static_cast<double>(trailing.header.ifModifiedSince()), static_cast<double>(time(nullptr)), 5);
}

TEST(Features, FlagsAndETags)
{
    Parsed p("GET / HTTP/1.1\r\nIf-None-Match: \"a\", \"b\"\r\nIf-None-Match: ,, \"c\" ,\r\n\r\n");
    Features f(p.header);
    EXPECT_EQ(f.flags(), Features::http11 | Features::keepalive);
    EXPECT_FALSE(f.etags().any());
    EXPECT_EQ(f.etags().tags(), (std::set<std::string>{"\"a\"", "\"b\"", "\"c\" "}));
    Parsed star("GET / HTTP/1.0\r\nIf-None-Match: *\r\n\r\n");
    Features g(star.header);
    EXPECT_EQ(g.flags(), 0u);
    EXPECT_TRUE(g.etags().any());
}

TEST(Decoding, CookiesAndVariables)
{
    struct Case
    {
        const char *what;
        bool cookie;
        const char *text;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"first value wins, pair without = ignored", true, "a=1; b=x%20y; a=2; c", {{"a", "1"}, {"b", "x y"}}},
        {"leading blanks skipped", true, "  sid=abc;token=%7e", {{"sid", "abc"}, {"token", "~"}}},
        {"empty value kept, bare name ignored", false, "x=1&y=&z", {{"x", "1"}, {"y", ""}}},
        {"plus and escape in names", false, "a+b=%41", {{"a b", "A"}}},
        {"blanks are not skipped in forms", false, " k=v", {{" k", "v"}}},
        {"a cut escape is dropped", false, "k=ab%4", {{"k", "ab"}}},
        {"undecodable escapes are computed, not refused", false, "k=%zz", {{"k", "S"}}},
        {"upper-case hex", false, "k=%C3%A9", {{"k", "\xc3\xa9"}}},
    };
    for (const auto &c : cases)
    {
        std::string text(c.text);
        if (c.cookie)
            EXPECT_EQ(Cookies(text.data(), text.size()).map(), c.expected) << c.what;
        else
            EXPECT_EQ(Variables(text.data(), text.size()).map(), c.expected) << c.what;
    }
    Variables v("Name=1", 6);
    EXPECT_STREQ(v.get("Name"), "1");
    EXPECT_EQ(v.get("name"), nullptr);

    Parsed p("GET / HTTP/1.1\r\nCookie: a=1\r\ncookie: b=2; a=3\r\n\r\n");
    EXPECT_EQ(Cookies(p.header).map(), (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
}

} // namespace

/*
 * The console's HTTP framing and WebSocket rules on the running program, with raw clients where curl would smooth
 * the bytes over: a page's file the client holds is not sent again, a chunk size is hexadecimal digits with
 * extensions only, requests pipelined behind ones answered off the web thread are answered in their order, a POST
 * without a body logs out, and frames with reserved bits or opcodes end the /events stream with a protocol error.
 */
#include "e2e/harness.h"
#include "e2e/programsuite.h"
#include "fixtures/rawclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{

using E2e::Harness;
using E2e::Program;
using Fixtures::RawClient;

const std::string console = "http://127.0.0.1:8485";
const uint16_t port = 8485;
const std::string token = "e2e http token";

/// Everything the console answers to `bytes` sent in one write, until it closes or stays silent for `seconds`.
std::string exchange(const std::string &bytes, double seconds = 10)
{
    RawClient client(port);
    client.send(bytes);
    return client.readAll(seconds);
}

/// The status lines of answers in a row, in order (a body ends without a line end; no body here holds "HTTP/1.").
std::vector<std::string> statuses(const std::string &answer)
{
    std::vector<std::string> lines;
    for (size_t at = answer.find("HTTP/1."); at != std::string::npos; at = answer.find("HTTP/1.", at + 1))
        lines.push_back(answer.substr(at, answer.find("\r\n", at) - at));
    return lines;
}

/// The value of a header field of an answer head.
std::string field(const std::string &answer, const std::string &name)
{
    const size_t at = answer.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    const size_t start = at + name.size() + 4;
    return answer.substr(start, answer.find("\r\n", start) - start);
}

class ConsoleHttp : public E2e::ProgramSuite<ConsoleHttp>
{
protected:
    static void SetUpTestSuite()
    {
        startProgram({E2e::tokenRow("http", token)},
                     {"--www-password=e2e secret", "--www-dir=" KESTROM_SOURCE_DIR "/www"});
    }
    /// The cookie line of a new login's session.
    static std::string login()
    {
        const std::string headers =
            Fixtures::run("curl -sS --max-time 10 -D - -o /dev/null -d 'password=e2e+secret' " + console + "/login");
        const size_t at = headers.find("set-cookie: session=");
        if (at == std::string::npos) return "";
        return "Cookie: " + headers.substr(at + 12, headers.find(';', at) - at - 12);
    }
};

TEST_F(ConsoleHttp, AFileTheClientHoldsIsNotSentAgain)
{
    const std::string first = exchange("GET /console.css HTTP/1.1\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(first.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << first.substr(0, 400);
    const std::string tag = field(first, "etag");
    const std::string modified = field(first, "last-modified");
    ASSERT_FALSE(tag.empty()) << first.substr(0, 400);
    struct Case
    {
        std::string what, lines, status;
    } cases[] = {
        {"the tag", "If-None-Match: " + tag, "HTTP/1.1 304 Not Modified"},
        {"a list with the tag", "If-None-Match: \"other\", " + tag, "HTTP/1.1 304 Not Modified"},
        {"any tag", "If-None-Match: *", "HTTP/1.1 304 Not Modified"},
        {"the date", "If-Modified-Since: " + modified, "HTTP/1.1 304 Not Modified"},
        {"another tag", "If-None-Match: \"other\"", "HTTP/1.1 200 OK"},
        {"another tag and the date", "If-None-Match: \"other\"\r\nIf-Modified-Since: " + modified, "HTTP/1.1 200 OK"},
    };
    for (const auto &c : cases)
    {
        const std::string answer =
            exchange("GET /console.css HTTP/1.1\r\n" + c.lines + "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status) << c.what << "\n" << answer.substr(0, 400);
        if (c.status.find(" 304 ") == std::string::npos) continue;
        EXPECT_EQ(field(answer, "content-length"), "0") << c.what;
        EXPECT_TRUE(answer.ends_with("\r\n\r\n")) << c.what << ": a body after the head\n" << answer;
    }
}

TEST_F(ConsoleHttp, AChunkSizeIsHexadecimalDigitsOnly)
{
    // A login whose form comes in one chunk of 14 (e) bytes, with a request behind it that a refusal never reads.
    const std::string behind = "GET /loggedon HTTP/1.1\r\nConnection: close\r\n\r\n";
    struct Case
    {
        std::string line, status;
    } cases[] = {
        {"e", "HTTP/1.1 401 Unauthorized"},  {"E;name=value", "HTTP/1.1 401 Unauthorized"},
        {"0xe", "HTTP/1.0 400 Bad Request"}, {"+e", "HTTP/1.0 400 Bad Request"},
        {" e", "HTTP/1.0 400 Bad Request"},  {"e ", "HTTP/1.0 400 Bad Request"},
        {"", "HTTP/1.0 400 Bad Request"},    {"e;", "HTTP/1.0 400 Bad Request"},
    };
    for (const auto &c : cases)
    {
        const std::string answer =
            exchange("POST /login HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n" +
                     c.line + "\r\npassword=wrong\r\n0\r\n\r\n" + behind);
        const std::vector<std::string> lines = statuses(answer);
        ASSERT_FALSE(lines.empty()) << "'" << c.line << "'";
        EXPECT_EQ(lines.front(), c.status) << "'" << c.line << "'\n" << answer;
        EXPECT_EQ(lines.size(), c.status.find(" 400 ") == std::string::npos ? 2u : 1u) << "'" << c.line << "'\n"
                                                                                       << answer;
    }
}

TEST_F(ConsoleHttp, PipelinedRequestsAreAnsweredInTheirOrder)
{
    const std::string cookie = login();
    ASSERT_FALSE(cookie.empty());
    const std::string bearer = "Authorization: Bearer " + token + "\r\n";
    const std::string behind = "GET /loggedon HTTP/1.1\r\n" + cookie + "\r\nConnection: close\r\n\r\n";
    const std::string form = "password=wrong";
    const std::string json = R"({"domain":"nothing.example"})";
    // Each request comes in one packet with the one behind it; both are answered, the second after the first.
    struct Case
    {
        std::string request, status;
    } cases[] = {
        {"GET /start HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /index.html HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /v1/pools HTTP/1.1\r\n" + bearer + "\r\n", "HTTP/1.1 200 OK"},
        {"POST /login HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
             std::to_string(form.size()) + "\r\n\r\n" + form,
         "HTTP/1.1 401 Unauthorized"},
        {"DELETE /v1/pauses HTTP/1.1\r\n" + bearer +
             "Content-Type: application/json\r\nContent-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json,
         "HTTP/1.1 200 OK"},
        {"GET /start HTTP/1.1\r\n\r\nGET /v1/pools HTTP/1.1\r\n" + bearer + "\r\nGET /index.html HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK"},
    };
    for (const auto &c : cases)
    {
        const std::string requests = c.request + behind;
        const std::string answer = exchange(requests);
        const std::vector<std::string> lines = statuses(answer);
        size_t count = 0;
        for (size_t at = requests.find(" HTTP/1.1\r\n"); at != std::string::npos;
             at = requests.find(" HTTP/1.1\r\n", at + 1))
            ++count;
        ASSERT_EQ(lines.size(), count) << c.request << "\n" << answer;
        EXPECT_EQ(lines.front(), c.status) << c.request << "\n" << answer;
        EXPECT_EQ(lines.back(), "HTTP/1.1 200 OK") << c.request << "\n" << answer;
        EXPECT_TRUE(answer.ends_with(R"("authenticated":1,"username":"kestrom"})")) << c.request << "\n" << answer;
    }
}

TEST_F(ConsoleHttp, APostWithoutABodyLogsOut)
{
    const std::string cookie = login();
    ASSERT_FALSE(cookie.empty());
    // curl -X POST sends neither a length nor chunks: a body of length 0
    EXPECT_EQ(E2e::curl({"-H", cookie, "-X", "POST", console + "/logout"}), " 303");
    EXPECT_EQ(E2e::curl({"-H", cookie, console + "/pools"}), " 401");
}

TEST_F(ConsoleHttp, FramesWithReservedBitsOrOpcodesEndTheStream)
{
    const std::string cookie = login();
    ASSERT_FALSE(cookie.empty());
    const std::string upgrade = "GET /events HTTP/1.1\r\nHost: 127.0.0.1:8485\r\nUpgrade: websocket\r\n"
                                "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n" +
                                cookie + "\r\n\r\n";
    const std::pair<int, std::string> protocol = {8, "\x03\xea"};
    struct Case
    {
        const char *what;
        std::string frame;
        std::pair<int, std::string> answer;
    } cases[] = {
        {"a ping", Fixtures::frame(9, "p"), {10, "p"}},
        {"text with RSV1", Fixtures::frame(0x41, "hi"), protocol},
        {"text with RSV2", Fixtures::frame(0x21, "hi"), protocol},
        {"a ping with RSV3", Fixtures::frame(0x19, "p"), protocol},
        {"the reserved opcode 3", Fixtures::frame(3, "hi"), protocol},
        {"the reserved opcode 11", Fixtures::frame(11, ""), protocol},
    };
    for (const auto &c : cases)
    {
        RawClient client(port);
        client.send(upgrade);
        const std::string head = client.until("\r\n\r\n");
        ASSERT_EQ(head.rfind("HTTP/1.1 101 ", 0), 0u) << head;
        client.send(c.frame);
        // the stream's own messages (text frames and their continuations) may come first, for a few seconds
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        std::pair<int, std::string> answer = client.frame();
        while ((answer.first == 0 || answer.first == 1) && std::chrono::steady_clock::now() < end)
            answer = client.frame();
        EXPECT_EQ(answer, c.answer) << c.what;
        if (c.answer.first != 8) continue;
        // and nothing follows the close but the end of the stream
        std::pair<int, std::string> after = client.frame();
        while (after.first != -1 && std::chrono::steady_clock::now() < end)
            after = client.frame();
        EXPECT_EQ(after.first, -1) << c.what << ": the stream goes on after its close";
    }
}

} // namespace

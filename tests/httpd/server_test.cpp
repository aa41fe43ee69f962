/*
 * Runs a live server on loopback and checks what it answers, which connections it keeps and when
 * it stops accepting. Ordinary clients are curl commands started through `run`; byte sequences
 * that curl would not produce go through a raw `Client`. The raw client blocks while it waits, so
 * its code is handed to `alongside` together with the loop that must go on serving it. Results
 * come back through captured locals, and through counters on the shared `site` and `server` that
 * are read once the client is done. The later tests cover the connection maximum, the worker
 * threads and the TLS listener with its redirect.
 */
#include "fixture.h"

#include <gtest/gtest.h>

using namespace Testing;

namespace
{

std::string url(uint16_t port, const char *path, const char *scheme = "http")
{
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
}

// Writes `size` copies of `fill` into a file beside the credentials and returns its path. The name
// depends on the size alone: a second call with the same size and another fill overwrites the
// first file, so bodies needed at the same time must differ in size.
std::string file(size_t size, char fill = 'x')
{
    std::string name = credentials() + "/body-" + std::to_string(size);
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before curl opens it by name.
    std::ofstream(name, std::ios::binary) << std::string(size, fill);
    return name;
}

/// All the server answers to one raw request, until it closes or stays silent for `seconds`.
std::string exchange(Loop &loop, uint16_t port, const std::string &request, double seconds = 5)
{
    std::string answer;
    // The lambda writes `answer` by reference, and it is read only after `alongside` returns.
    alongside(loop,
              [&]
              {
                  Client client(port);
                  client.send(request);
                  answer = client.readAll(seconds);
              });
    return answer;
}

class ServerTest : public SiteTest
{
};

// Each curl command fetches two URLs and reuses its connection if the server leaves it open, so
// the growth of `site.connections` shows whether it did. The counter is not reset between
// commands: 1 after the first, 1 + 2 = 3 after the second, 3 + 1 = 4 after the third.
TEST_F(ServerTest, KeepAliveFollowsTheVersion)
{
    auto one = run(loop, "curl -s --http1.1 " + url(port, "/hello") + " " + url(port, "/hello"));
    EXPECT_EQ(one.out, "hellohello");
    EXPECT_EQ(site.connections, 1) << "HTTP/1.1 keeps the connection";
    auto two = run(loop, "curl -s --http1.0 " + url(port, "/hello") + " " + url(port, "/hello"));
    EXPECT_EQ(two.out, "hellohello");
    EXPECT_EQ(site.connections, 3) << "HTTP/1.0 without keep-alive closes after each answer";
    auto three =
        run(loop, "curl -s --http1.0 -H 'Connection: keep-alive' " + url(port, "/hello") + " " + url(port, "/hello"));
    EXPECT_EQ(site.connections, 4);
}

// Sends bodies of known length and form data through curl, then probes the size limit from both
// sides. Each way of framing a body gets its own check, because a declared length can be refused
// from the head while a chunked body has to be counted as it arrives.
TEST_F(ServerTest, BodiesChunkedContinueAndTheLimit)
{
    std::string body = file(100000, 'c');
    // Without the explicit content type curl would label the data as a form. `wc -c` reduces the
    // echo to its length, and `std::stoul` ignores the newline after the number.
    auto chunked = run(
        loop, "curl -s -H 'Content-Type: application/octet-stream' -H 'Transfer-Encoding: chunked' --data-binary @" +
                  body + " " + url(port, "/echo") + " | wc -c");
    EXPECT_EQ(std::stoul(chunked.out), 100000u);

    // The fields come back sorted by name, and of the repeated `a` the first value is the one
    // shown: b=2&a=1&a=3 becomes a=1;b=2;.
    auto form = run(loop, "curl -s -d 'b=2&a=1&a=3' " + url(port, "/form"));
    EXPECT_EQ(form.out, "a=1;b=2;");

    // The order of the redirections matters: standard error is first pointed at the pipe, then
    // standard output is thrown away, so grep sees only curl's verbose log and counts the interim
    // answer once.
    auto continued = run(loop, "curl -s -v -H 'Expect: 100-continue' --data-binary @" + body + " " +
                                   url(port, "/echo") + " 2>&1 >/dev/null | grep -c '< HTTP/1.1 100 Continue'");
    EXPECT_EQ(continued.out, "1\n");

    // 10485760 is 10 * 1024 * 1024, the largest body that is accepted; the second file is one byte
    // longer and must get 413.
    std::string exact = file(10485760);
    std::string over = file(10485761);
    // Drops the body and prints the status alone, so the output can be compared whole. The single
    // quotes keep the shell away from the braces.
    const char *code = " -o /dev/null -w '%{http_code}' ";
    EXPECT_EQ(run(loop, "curl -s" + std::string(code) + "--data-binary @" + exact + " " + url(port, "/echo")).out,
              "200");
    EXPECT_EQ(run(loop, "curl -s" + std::string(code) + "--data-binary @" + over + " " + url(port, "/echo")).out,
              "413");
    // Chunked, the same limit is met by the collector.
    EXPECT_EQ(run(loop, "curl -s" + std::string(code) + "-H 'Transfer-Encoding: chunked' --data-binary @" + over + " " +
                            url(port, "/echo"))
                  .out,
              "413");
    // A chunked form meets it over the whole body, not only per piece.
    std::string separators = file(10485762, '&');
    // A body of nothing but "&" holds no field at all, so only a count over the raw bytes can
    // reach the limit. Being one byte longer than `over`, it also gets a file name of its own.
    EXPECT_EQ(run(loop, "curl -s" + std::string(code) +
                            "-H 'Transfer-Encoding: chunked' -H 'Content-Type: application/x-www-form-urlencoded' "
                            "--data-binary @" +
                            separators + " " + url(port, "/form"))
                  .out,
              "413");
}

// Sends hand-written requests and looks for a piece of the expected answer. Three long inputs come
// first, as they need generated text; the table after them runs each case on a new connection.
TEST_F(ServerTest, RawRequests)
{
    struct Case
    {
        const char *what;
        const char *request;
        // Searched for anywhere in the answer, so a case may name a status line or just one header
        // such as the echoed length.
        const char *expect;
    } cases[] = {
        {"chunk extension and a one-digit size",
         "POST /e HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;name=v\r\nhello\r\n0\r\n\r\n",
         "content-length: 5\r\n"},
        {"only the last chunk", "POST /e HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "content-length: 0\r\n"},
        {"trailer fields after the last chunk",
         "POST /e HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\nX-T: 1\r\n\r\n",
         "content-length: 2\r\n"},
        {"a size with too many digits",
         "POST /e HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000001\r\n", "HTTP/1.0 400 Bad Request"},
        {"a size line without digits", "POST /e HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         "HTTP/1.0 400 Bad Request"},
        {"leading zeros and extensions with blanks, values and quotes",
         "POST /e HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0005 ; a ; b = \"x;\\\"y\" ;c=d\r\nhello\r\n0\r\n\r\n",
         "content-length: 5\r\n"},
        {"chunk data longer than its size",
         "POST /e HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabcd\r\n0\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        {"negative length", "POST /e HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        {"length beyond 32 bits", "POST /e HTTP/1.1\r\nContent-Length: 4294967301\r\n\r\nhello",
         "HTTP/1.1 413 Request Entity Too Large"},
        {"malformed head", "GET / HTTP/1.1\r\nNoColon\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        {"version 2.0 is answered as 1.0", "GET /hello HTTP/2.0\r\n\r\n", "HTTP/1.0 200 OK"},
        {"major 0 keeps its minor", "GET /hello HTTP/0.9\r\n\r\n", "HTTP/0.9 200 OK"},
        {"an empty body is an empty form", "DELETE /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "content-length: 0\r\n"},
        {"a head split over reads is parsed at its empty line", "GET /hello HTTP/1.1\r\nHost: x\r\n", "200 OK"},
    };
    // A head that never ends is refused once it outgrows the limit, not held until the idle limit.
    std::string endless = exchange(loop, port, "GET /hello HTTP/1.1\r\nX-Long: " + std::string(70000, 'a'), 3);
    // `rfind` with position 0 can match only at the start, so this asks whether the answer begins
    // with the refusal rather than merely containing it.
    EXPECT_EQ(endless.rfind("HTTP/1.0 400 Bad Request", 0), 0u) << endless;
    // So are trailer fields after the last chunk.
    std::string trailers = exchange(
        loop, port, "POST /e HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-Long: " + std::string(70000, 'a'), 3);
    EXPECT_EQ(trailers.rfind("HTTP/1.0 400 Bad Request", 0), 0u) << trailers;
    // One that ends within the limit is read.
    std::string large = exchange(
        loop, port, "GET /hello HTTP/1.1\r\nConnection: close\r\nX-Long: " + std::string(60000, 'a') + "\r\n\r\n", 3);
    EXPECT_NE(large.find("200 OK"), std::string::npos) << large.substr(0, 200);
    for (const auto &c : cases)
    {
        std::string answer;
        alongside(loop,
                  [&]
                  {
                      Client client(port);
                      client.send(c.request);
                      // Only the last case lacks an empty line; its request ends after the Host
                      // line. It takes the path that sends the missing line end separately.
                      if (std::string(c.request).find("\r\n\r\n") == std::string::npos)
                      {
                          // Nothing may come before the empty line; then the answer follows.
                          answer = client.read(1, 0.3);
                          // An early byte stays in `answer`, which then lacks the expected text,
                          // so the check after the loop's client reports it.
                          if (!answer.empty()) return;
                          client.send("\r\n");
                          answer = client.until("hello");
                          return;
                      }
                      // Many of these connections stay open after the answer, so reading stops at
                      // the end of the head instead of waiting for a close. More is read only when
                      // the expected text is not there yet.
                      answer = client.until("\r\n\r\n");
                      if (answer.find(c.expect) == std::string::npos) answer += client.read(64, 1);
                  });
        EXPECT_NE(answer.find(c.expect), std::string::npos) << c.what << ":\n" << answer;
    }
}

// Each request must draw a 400 and nothing else. `exchange` collects everything up to the close,
// so an answer to the hidden request would show up as a "200 OK" behind the refusal.
TEST_F(ServerTest, BodiesFramedTwoWaysAreRefused)
{
    // Each head hides a second request that a parser reading the body length otherwise would see.
    const std::string hidden = "GET /hello HTTP/1.1\r\n\r\n";
    struct Case
    {
        const char *what;
        std::string request;
    } cases[] = {
        {"a coding before chunked", "POST /e HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + hidden},
        {"a coding other than chunked", "POST /e HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n" + hidden},
        {"chunked beside a content length",
         "POST /e HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden},
        {"two transfer-encoding lines",
         "POST /e HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden},
        {"content lengths that disagree",
         "POST /e HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 24\r\n\r\n" + hidden},
        {"a content length list", "POST /e HTTP/1.1\r\nContent-Length: 0, 24\r\n\r\n" + hidden},
        {"a content length with text after it", "POST /e HTTP/1.1\r\nContent-Length: 0x18\r\n\r\n" + hidden},
        {"a content length with a sign", "POST /e HTTP/1.1\r\nContent-Length: +0\r\n\r\n" + hidden},
        {"a GET with a body", "GET /hello HTTP/1.1\r\nContent-Length: 24\r\n\r\n" + hidden},
        {"a GET with a chunked body", "GET /hello HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden},
        {"a space before the colon", "POST /e HTTP/1.1\r\nContent-Length : 24\r\n\r\n" + hidden},
    };
    // A chunk size is hexadecimal digits, maybe with extensions after a ";": whatever else a proxy could read as
    // another size (a prefix, a sign, blanks that lead nowhere, no digits, more than fit) frames nothing here.
    // 17 is the length of the hidden request, so a size read as 17 would take it as the body and answer 200.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The size is hexadecimal: 17 is 23, which is the 19 characters of the hidden request line
    // plus two line ends of 2 bytes each. The last entry is two literals joined into 17 digits, a
    // 1 and then 16 more, so its value is 2^64 + 0x18 and arithmetic kept to 64 bits would see
    // just 18.
    for (const char *line : {"0x17", "+17", "-17", " 17", "17 ", "17\t", "", "17;", "17;=x", "17 x", "17;a=\"x",
                             "17;a b", "17;a=", "17;a=\"\x01\"", "17\n",
                             "1"
                             "0000000000000018"})
        all.push_back({"the chunk size line", "POST /e HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                                  std::string(line) + "\r\n" + hidden + "\r\n0\r\n\r\n"});
    for (const auto &c : all)
    {
        std::string answer = exchange(loop, port, c.request);
        EXPECT_EQ(answer.rfind("HTTP/1.0 400 Bad Request", 0), 0u) << c.what << ":\n" << c.request << "\n" << answer;
        EXPECT_EQ(answer.find("200 OK"), std::string::npos) << c.what << ":\n" << answer;
    }

    // Repeated equal lengths say one thing and are read.
    std::string same = exchange(
        loop, port, "POST /e HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
    // The request asks for the connection to be closed, so `exchange` returns at the close and
    // does not sit out its silence limit.
    EXPECT_NE(same.find("200 OK"), std::string::npos) << same;
    EXPECT_NE(same.find("\r\n\r\nhello"), std::string::npos) << same;
}

// Puts a chunked request and a plain one into a single write and counts the answers. Were the
// trailer or the final empty line left unread, those bytes would be taken as the start of the next
// head and give a 400 or a missing answer.
TEST_F(ServerTest, ChunkedBodiesKeepTheNextRequestInStep)
{
    // After the body the same connection must carry a next request; nothing of the body may leak into it.
    const std::string next = "GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n";
    struct Case
    {
        const char *what;
        std::string body;
    } cases[] = {
        {"trailer fields after the last chunk", "2\r\nab\r\n0\r\nX-T: 1\r\n\r\n"},
        {"no trailer", "2\r\nab\r\n0\r\n\r\n"},
    };
    for (const auto &c : cases)
    {
        std::string answer;
        alongside(loop,
                  [&]
                  {
                      Client client(port);
                      client.send("POST /e HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + c.body + next);
                      answer = client.readAll(5);
                  });
        size_t count = 0;
        // Searching on from `at + 1` steps past the match just found. Two matches are expected,
        // one for the POST and one for the GET.
        for (size_t at = answer.find("200 OK"); at != std::string::npos; at = answer.find("200 OK", at + 1))
            ++count;
        EXPECT_EQ(count, 2u) << c.what << ":\n" << answer;
        EXPECT_EQ(answer.find("400 Bad Request"), std::string::npos) << c.what << ":\n" << answer;
    }

    // A size line as long as the limit allows is waited for whole, not dropped, and then judged.
    std::string refused;
    alongside(loop,
              [&]
              {
                  Client client(port);
                  client.send("POST /e HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n" +
                              std::string(4096, '1'));
                  // The pause gives the server time to see the 4096 digits without their line end.
                  // Sent together, both could arrive in one read and the waiting would go
                  // untested.
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  client.send("\r\n");
                  refused = client.readAll(5);
              });
    EXPECT_NE(refused.find("400 Bad Request"), std::string::npos) << refused;
}

// Sends several requests in one write, each answered in a different way, and checks that the
// answers keep the order of the requests even when a later one could be ready sooner. The last
// request asks for a close, which ends the reading in `exchange`.
TEST_F(ServerTest, PipelinedRequestsAreAnsweredInTheirOrder)
{
    // Every request arrives in one packet with the ones before it; each is answered, in order, by whoever answers.
    const std::string last = "GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n";
    struct Case
    {
        const char *what;
        std::string requests;
        // The expected bodies in request order; their number is also the number of answers
        // allowed.
        std::vector<std::string> bodies;
    } cases[] = {
        {"answered during the call", "GET /hello HTTP/1.1\r\n\r\n" + last, {"hello", "hello"}},
        {"answered by a worker", "GET /thread HTTP/1.1\r\n\r\n" + last, {"worker", "hello"}},
        {"a worker while the handler goes on", "GET /thread-then-work HTTP/1.1\r\n\r\n" + last, {"worker", "hello"}},
        {"answered later from the loop", "GET /later HTTP/1.1\r\n\r\n" + last, {"later", "hello"}},
        {"a body answered during the call",
         "POST /e HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody" + last,
         {"body", "hello"}},
        {"a body answered by a worker",
         "POST /thread HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody" + last,
         {"worker body", "hello"}},
        {"a chunked body answered by a worker",
         "POST /thread HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n" + last,
         {"worker body", "hello"}},
        // Neither a length nor chunks: a body of length 0, an empty form.
        {"a POST without a body", "POST /form HTTP/1.1\r\n\r\n" + last, {"", "hello"}},
        {"one of each",
         "GET /later HTTP/1.1\r\n\r\nGET /thread HTTP/1.1\r\n\r\nGET /hello HTTP/1.1\r\n\r\n" +
             std::string("POST /thread HTTP/1.1\r\nContent-Length: 1\r\n\r\nx") + last,
         {"later", "worker", "hello", "worker x", "hello"}},
    };
    for (const auto &c : cases)
    {
        std::string answer = exchange(loop, port, c.requests);
        EXPECT_EQ(answer.find("400 Bad Request"), std::string::npos) << c.what << ":\n" << answer;
        size_t at = 0;
        for (const std::string &body : c.bodies)
        {
            // The empty line in front ties the match to the start of a body. Since `at` moves past
            // each match, {"hello", "hello"} needs two separate answers and cannot be satisfied
            // twice by the same one.
            at = answer.find("\r\n\r\n" + body, at);
            ASSERT_NE(at, std::string::npos) << c.what << ": " << body << " missing or out of order:\n" << answer;
            ++at;
        }
        size_t count = 0;
        for (size_t found = answer.find("HTTP/1."); found != std::string::npos;
             found = answer.find("HTTP/1.", found + 1))
            ++count;
        // The search above would not notice surplus answers, so the status lines are counted as
        // well.
        EXPECT_EQ(count, c.bodies.size()) << c.what << ":\n" << answer;
    }

    // Who piles up more than a head's worth behind an unanswered request is not waited for.
    std::string piled = exchange(loop, port, "GET /thread-then-work HTTP/1.1\r\n\r\n" + std::string(70000, 'a'));
    // Both texts must be there: the request already running still gets its answer, and the pile
    // behind it is refused.
    EXPECT_NE(piled.find("worker"), std::string::npos) << piled.substr(0, 300);
    EXPECT_NE(piled.find("400 Bad Request"), std::string::npos) << piled.substr(0, 300);
}

// Sends part of a request line and then nothing. The client is willing to wait 10 seconds, longer
// than the idle limit, so that the server is the one to give up.
TEST_F(ServerTest, IdleClientsGet408)
{
    std::string answer;
    // `ev_now` gives the time libev took for the current loop iteration, so both readings come
    // from the loop's own clock.
    double started = ev_now(loop.loop());
    alongside(loop,
              [&]
              {
                  Client client(port);
                  client.send("GET /hello HT");
                  answer = client.readAll(10);
              });
    EXPECT_NE(answer.find("HTTP/1.0 408 Request Time-out"), std::string::npos) << answer;
    EXPECT_NE(answer.find("connection timeout"), std::string::npos);
    // Guards against a timeout that fires too early; the bound sits slightly under five seconds to
    // leave room for timer granularity.
    EXPECT_GE(ev_now(loop.loop()) - started, 4.9);
}

// Walks the server through its maximum: reached, raised, lowered, exceeded by one and finally
// released. The clients are idle, so each holds its place until it is destroyed or, for `c`,
// answered. The counts change only while the loop runs, hence the `runUntil` before each check.
TEST_F(ServerTest, MaximumPausesAndResumesListeners)
{
    server.maxConnections(2);
    {
        Client a(port), b(port);
        ASSERT_TRUE(loop.runUntil([&] { return server.connections() == 2; }));
        EXPECT_TRUE(server.paused()) << "the second connection reaches the maximum";
        // Raising the maximum while paused resumes at once.
        server.maxConnections(5);
        EXPECT_FALSE(server.paused());
        // Lowering the maximum to the present count does not pause by itself: `c` is still
        // accepted as the third connection, and the pause comes with it.
        server.maxConnections(2);
        Client c(port);
        ASSERT_TRUE(loop.runUntil([&] { return server.connections() == 3; }));
        EXPECT_TRUE(server.paused());
        c.send("GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n");
        ASSERT_TRUE(loop.runUntil([&] { return server.connections() == 2; }));
        // Going from 3 to 2 still leaves the server full. The extra time lets a mistaken resume
        // happen before the check.
        loop.runFor(0.1);
        EXPECT_TRUE(server.paused()) << "still at the maximum";
    }
    // The block's end has closed the clients' sockets, but the server learns of it only when the
    // loop runs again.
    EXPECT_TRUE(loop.runUntil([&] { return server.connections() == 0 && !server.paused(); }));
}

// Starts 20 curls in the background of one shell, with `wait` holding the shell until all have
// ended. Each answer is "worker", 6 bytes, so the total must be 120 bytes in whatever order they
// mix, while at most 8 threads may have served them.
TEST_F(ServerTest, WorkersAreBounded)
{
    std::string command;
    for (int i = 0; i < 20; ++i)
        command += "curl -s " + url(port, "/thread") + " & ";
    command += "wait";
    auto out = run(loop, command);
    EXPECT_EQ(out.out.size(), 20u * 6);
    EXPECT_LE(server.workers().threads(), 8u);
    EXPECT_GE(server.workers().threads(), 1u);
}

// Holds a server with a TLS context, for tests that open their own listeners.
class SecureTest : public ::testing::Test
{
protected:
    // Connections own themselves: the test ends when the last one is gone.
    void TearDown() override
    {
        EXPECT_TRUE(loop.runUntil([&] { return server.connections() == 0; }, 10));
    }
    SecureTest() : context((credentials() + "/cert.pem").c_str(), (credentials() + "/key.pem").c_str()) {}
    Norvander::OpenSSL::SslContext context;
    Loop loop;
    Site site;
    // Declared last because it takes the addresses of the members above. Members are destroyed in
    // reverse order, so the server goes before the loop, context and site it points to.
    Httpd::Server server{&loop, &context, &site, 0};
};

// Opens a plain and a TLS listener on the same server. The TLS one serves the page, while the
// plain one sends a GET to the same path and query on the TLS port.
TEST_F(SecureTest, TlsListenerAndRedirect)
{
    uint16_t plain = listen(server, false);
    uint16_t secure = listen(server, true);
    // `-k` lets curl go on with a certificate it cannot verify.
    auto hello = run(loop, "curl -s -k " + url(secure, "/hello", "https"));
    EXPECT_EQ(hello.out, "hello");
    auto redirect =
        run(loop, "curl -s -o /dev/null -w '%{http_code} %{redirect_url}' '" + url(plain, "/a/b?x=1") + "'");
    EXPECT_EQ(redirect.out, "301 https://127.0.0.1:" + std::to_string(secure) + "/a/b?x=1");
    // The host part of "host" alone picks the target; what cannot be a host is refused.
    struct Case
    {
        const char *host;
        // Status and redirect target joined by a space. A refusal has no target, so its text ends
        // in that space.
        std::string expect;
    } cases[] = {
        {"[::1]:8080", "301 https://[::1]:" + std::to_string(secure) + "/a"},
        {"[::1]", "301 https://[::1]:" + std::to_string(secure) + "/a"},
        {"Example.org", "301 https://Example.org:" + std::to_string(secure) + "/a"},
        {"evil.example/x?", "400 "},
        {"user@evil.example", "400 "},
        {"evil.example:80/x", "400 "},
        {"[::1", "400 "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(loop, "curl -s -o /dev/null -w '%{http_code} %{redirect_url}' -H 'Host: " + std::string(c.host) +
                                "' '" + url(plain, "/a") + "'")
                      .out,
                  c.expect)
            << c.host;
    // A POST to the plain listener is not redirected but answered 404.
    auto post = run(loop, "curl -s -o /dev/null -w '%{http_code}' -d a=1 " + url(plain, "/form"));
    EXPECT_EQ(post.out, "404");
    Norvander::Httpd::Server bare{&loop, nullptr, &site, 0};
    // Without a context there is nothing to run TLS with, so asking for such a listener must fail.
    EXPECT_FALSE(bare.listen(Norvander::Dns::IpAddress("127.0.0.1"), 0, true));
}

} // namespace

// The websockets thread: streams taken over from a server on the test's loop, raw clients (and python3-websockets)
// reading what it writes.
#include "web/frames.h"
#include "web/sockets/thread.h"

#include "foundation/json/value.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>

namespace
{

using namespace Testing;
using Norvander::JSON::Value;

/// A stream endpoint as the console's are: a socket from the thread, owned until the stream closes.
class Streamer : public Httpd::Endpoint
{
public:
    Streamer(Web::Thread &thread, std::function<void(Web::Socket *)> early) : _thread(thread), _early(std::move(early))
    {
    }
    void onConnected(Httpd::WebSocket *socket, const Httpd::Header &) override
    {
        _socket.reset(_thread.add(socket));
        if (_early) _early(_socket.get());
        ready = _socket.get();
    }
    void onWritable(Httpd::WebSocket *) override { _socket->onWritable(); }
    /// Websockets thread; a value sent to the closed stream goes nowhere.
    void onClosed(Httpd::WebSocket *) override
    {
        _socket->send(Value("after the close"));
        ready = nullptr;
        _socket.reset();
        closed = true;
    }
    std::atomic<Web::Socket *> ready{nullptr};
    std::atomic<bool> closed{false};

private:
    Web::Thread &_thread;
    std::function<void(Web::Socket *)> _early;
    std::unique_ptr<Web::Socket> _socket;
};

class Routes : public Httpd::Handler
{
public:
    explicit Routes(Web::Thread &thread) : _thread(thread) {}
    Httpd::Endpoint *onConnect(Httpd::Connection *, const Httpd::Header &) override
    {
        return &streamers.emplace_back(_thread, early);
    }
    std::function<void(Web::Socket *)> early;
    std::list<Streamer> streamers;

private:
    Web::Thread &_thread;
};

/// One message or control frame as text: "ping", "close <code>", "end", or the reassembled text of a message whose
/// frames are a text frame and continuations without the final bit, then an empty final continuation.
std::string next(Client &client)
{
    Frame frame = receive(client);
    if (frame.opcode < 0) return "end";
    if (frame.opcode == 9) return "ping";
    if (frame.opcode == 8)
        return frame.payload.size() < 2
                   ? "close"
                   : "close " + std::to_string((static_cast<unsigned char>(frame.payload[0]) << 8) |
                                               static_cast<unsigned char>(frame.payload[1]));
    if (frame.opcode != 1 || frame.final) return "bad first frame";
    std::string text = frame.payload;
    for (;;)
    {
        frame = receive(client);
        if (frame.opcode != 0) return "bad continuation";
        if (frame.final) return frame.payload.empty() ? text : "bad final frame";
        text += frame.payload;
    }
}

const std::string handshake = "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
/// A masked close frame with status 1000 (a zero mask).
const std::string closing("\x88\x82\x00\x00\x00\x00\x03\xe8", 8);

class WebThread : public ::testing::Test
{
protected:
    void TearDown() override
    {
        thread.reset();
        EXPECT_TRUE(loop.runUntil([&] { return server.connections() == 0; }, 10));
    }
    /// The first streamer's socket once it connected (test's thread).
    Web::Socket *socket()
    {
        while (routes.streamers.empty() || routes.streamers.front().ready.load() == nullptr)
            std::this_thread::yield();
        return routes.streamers.front().ready.load();
    }

    Loop loop;
    std::unique_ptr<Web::Thread> thread = std::make_unique<Web::Thread>();
    Routes routes{*thread};
    Httpd::Server server{&loop, nullptr, &routes, 0, 1};
    uint16_t port = listen(server);
};

TEST_F(WebThread, ValuesAndPingsGoOutInOrderAsFragmentedMessages)
{
    struct Case
    {
        const char *what;
        /// In onConnected, before the thread took the stream over.
        std::function<void(Web::Socket *)> early;
        /// From the client's thread once the handshake is done.
        std::function<void(Web::Socket *)> later;
        std::vector<std::string> expected;
    };
    const std::string big(100000, 'b');
    const Case cases[] = {
        {"a value queued before the take-over arrives before later ones",
         [](Web::Socket *socket) { socket->send(Norvander::JSON::parse(R"({"n":1})")); },
         [](Web::Socket *socket) { socket->send(Norvander::JSON::parse(R"({"n":2})")); },
         {R"({ "n": 1 })", R"({ "n": 2 })"}},
        {"two pings asked between passes are two ping frames after that pass's messages",
         [](Web::Socket *socket)
         {
             socket->ping();
             socket->send(Value("one"));
             socket->ping();
             socket->send(Value("two"));
         },
         nullptr,
         {"\"one\"", "\"two\"", "ping", "ping"}},
        {"invalid UTF-8 arrives as U+FFFD, the rest unchanged",
         [](Web::Socket *socket)
         {
             socket->send(Value("a\xff"
                                "b\xe2\x82"
                                "c"));
         },
         nullptr,
         {"\"a\xEF\xBF\xBD"
          "b\xEF\xBF\xBD"
          "c\""}},
        {"a long value is one message",
         [&big](Web::Socket *socket) { socket->send(Value(big)); },
         nullptr,
         {"\"" + big + "\""}},
    };
    for (const auto &one : cases)
    {
        routes.streamers.clear();
        routes.early = one.early;
        std::vector<std::string> got;
        std::string after;
        ASSERT_TRUE(alongside(loop,
                              [&]
                              {
                                  Client client(port);
                                  client.send(handshake);
                                  client.until("\r\n\r\n");
                                  if (one.later) one.later(socket());
                                  while (got.size() < one.expected.size())
                                      got.push_back(next(client));
                                  client.send(closing);
                                  EXPECT_EQ(next(client), "close 1000") << one.what;
                                  // The value sent after the close is dropped, and the stream ends.
                                  after = next(client);
                              }))
            << one.what;
        EXPECT_EQ(got, one.expected) << one.what;
        EXPECT_EQ(after, "end") << one.what;
        EXPECT_TRUE(loop.runUntil([&] { return routes.streamers.front().closed.load(); })) << one.what;
    }
}

TEST_F(WebThread, PythonReassemblesTheFragments)
{
    routes.early = [](Web::Socket *socket)
    {
        socket->send(Norvander::JSON::parse(R"({"event":"pool","name":"caf\u00e9","ids":[1,2,3]})"));
        socket->send(Value(std::string(70000, 'x')));
    };
    const std::string script = "import asyncio, websockets\n"
                               "async def main():\n"
                               "    async with websockets.connect('ws://127.0.0.1:" +
                               std::to_string(port) +
                               "/', max_size=None) as ws:\n"
                               "        print(await ws.recv())\n"
                               "        print(len(await ws.recv()))\n"
                               "asyncio.run(main())\n";
    const Output output = run(loop, "/usr/bin/python3 -c \"" + script + "\"");
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.out, "{ \"event\": \"pool\", \"name\": \"café\", \"ids\": [ 1, 2, 3 ] }\n70002\n");
}

TEST_F(WebThread, AClientThatStopsReadingIsClosedAtTheBound)
{
    std::string tail;
    size_t waiting = 1;
    ASSERT_TRUE(alongside(
        loop,
        [&]
        {
            Client client(port);
            client.send(handshake);
            client.until("\r\n\r\n");
            Web::Socket *stream = socket();
            // Enough to fill what the kernel buffers, so that the output cannot drain.
            const Value big(std::string(1 << 20, 'b'));
            for (int i = 0; i < 32; ++i)
                stream->send(big);
            for (size_t i = 0; i < 2 * Web::Socket::bound; ++i)
                stream->send(Value(static_cast<int64_t>(i)));
            waiting = stream->waiting();
            // Everything written before the close still comes, the close last.
            for (std::string one; tail.rfind("close", 0) != 0 && (one = next(client)) != "end";)
                tail = one;
            client.send(closing);
        },
        60));
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(tail, "close 1008");
}

TEST_F(WebThread, ShutdownClosesTheStreamsWith1001AndWaitsForTheirEndpoints)
{
    std::vector<std::string> got;
    std::atomic<bool> live{false};
    std::thread peer(
        [&]
        {
            Client client(port);
            client.send(handshake);
            client.until("\r\n\r\n");
            socket()->send(Value("live"));
            got.push_back(next(client));
            live = true;
            got.push_back(next(client));
            client.send(closing);
            got.push_back(next(client));
        });
    // Taken over: the value came through the thread.
    ASSERT_TRUE(loop.runUntil([&] { return live.load(); }));
    thread->close();
    // Destroying the thread waits for the answer: the endpoint has let go of its socket before the loop is freed.
    thread.reset();
    peer.join();
    EXPECT_TRUE(routes.streamers.front().closed.load());
    EXPECT_EQ(got, (std::vector<std::string>{"\"live\"", "close 1001", "end"}));
}

} // namespace

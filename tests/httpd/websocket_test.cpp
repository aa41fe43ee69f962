/*
 * Exercises the WebSocket side of the server: the handshake, fragmented and control frames,
 * refused frames, and the lifetime of a stream against that of its connection and server. Most
 * tests send the same upgrade request with a raw client, then frames built by `frame`, which takes
 * opcode, payload, a final flag and a masked flag. The client's view is compared with what the
 * site's echo endpoint recorded, once the loop has run long enough to see the stream closed.
 * Header encoding is also checked directly, and a Python client serves as an independent peer.
 */
#include "fixture.h"

#include <gtest/gtest.h>

using namespace Testing;

namespace
{

using Fixtures::frame;

// The fixed key makes the answer predictable: the handshake test compares the accept value derived
// from it.
const char *upgrade = "GET /ws HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Protocol: chat\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n";

class WebSocketTest : public SiteTest
{
};

// Sends one text message in three fragments with a ping in between, then a large binary message
// and a close. The client collects what comes back in `frames`, and the checks wait until it has
// finished.
TEST_F(WebSocketTest, SampleHandshakeFragmentsPingAndCloseEcho)
{
    std::string handshake;
    std::vector<std::pair<int, std::string>> frames;
    alongside(loop,
              [&]
              {
                  Client client(port);
                  // The first fragment travels with the head.
                  client.send(std::string(upgrade) + frame(1, "Hel", false));
                  handshake = client.until("\r\n\r\n");
                  client.send(frame(9, "p") + frame(0, "lo", false));
                  frames.push_back(client.frame());
                  client.send(frame(0, "!"));
                  frames.push_back(client.frame());
                  // 70000 is more than 16 bits can hold, so the frame needs the 8-byte length form
                  // in both directions.
                  std::string big(70000, 'b');
                  client.send(frame(2, big));
                  frames.push_back(client.frame());
                  // Close code 1000 is 0x03e8, sent high byte first. The explicit length 2 fixes
                  // the payload at these two bytes.
                  client.send(frame(8, std::string("\x03\xe8", 2)));
                  frames.push_back(client.frame());
                  // Not a frame: the count of bytes still arriving after the close echo is stored
                  // in the opcode's place and must be 0.
                  frames.push_back({static_cast<int>(client.readAll(2).size()), ""});
              });
    EXPECT_NE(handshake.find("HTTP/1.1 101 Changing protocols\r\n"), std::string::npos);
    EXPECT_NE(handshake.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos) << handshake;
    EXPECT_NE(handshake.find("Sec-WebSocket-Protocol: chat\r\n"), std::string::npos);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0], (std::pair<int, std::string>{10, "p"})) << "the ping is answered between fragments";
    EXPECT_EQ(frames[1], (std::pair<int, std::string>{1, "Hello!"}));
    EXPECT_EQ(frames[2].second.size(), 70000u);
    EXPECT_EQ(frames[3], (std::pair<int, std::string>{8, std::string("\x03\xe8", 2)})) << "close echoed with its code";
    EXPECT_EQ(frames[4].first, 0) << "the server closes after the echo";
    ASSERT_TRUE(loop.runUntil([&] { return site.echo.closed == 1 && server.connections() == 0; }));
    // "Hello!" counts as one message despite its three fragments; the binary one is the second.
    EXPECT_EQ(site.echo.messages.size(), 2u);
    EXPECT_EQ(site.echo.pings, 1);
    EXPECT_TRUE(site.echo.errors.empty());
}

// Sends one broken input per connection and expects one error at the endpoint and a close frame
// with the matching code. The oversized frame announces 0x01000001 = 16777217 bytes, one more than
// 16 MiB, and sends none of them. In the fragmented case each part of 9 MiB is within the cap, and
// only their sum of 18 MiB exceeds it.
TEST_F(WebSocketTest, RefusedFrames)
{
    // 1002, a protocol error, is the close code of every broken frame.
    const std::string protocol = "\x03\xea";
    struct Case
    {
        const char *what;
        std::string bytes;
        const char *error;
        // The close payload, high byte first: 0x03ea is 1002 for a broken frame, 0x03f1 is 1009
        // for one too large.
        std::string close;
    } cases[] = {
        {"unmasked client frame", frame(1, "hi", true, false), "Websocket received invalid data", protocol},
        {"ping over 125 bytes", frame(9, std::string(126, 'p')), "Websocket received invalid data", protocol},
        {"fragmented ping", frame(9, "p", false), "Websocket received invalid data", protocol},
        {"continuation without a first fragment", frame(0, "lo"), "Websocket received invalid data", protocol},
        {"a new message inside a fragmented one", frame(1, "", false) + frame(1, "x"),
         "Websocket received invalid data", protocol},
        {"close over 125 bytes", frame(8, "\x03\xe8" + std::string(124, 'c')), "Websocket received invalid data",
         protocol},
        // No extension was agreed: its bits and the reserved opcodes mean nothing the server could read.
        {"text with RSV1", frame(0x41, "hi"), "Websocket received invalid data", protocol},
        {"text with RSV2", frame(0x21, "hi"), "Websocket received invalid data", protocol},
        {"ping with RSV3", frame(0x19, "p"), "Websocket received invalid data", protocol},
        {"reserved data opcode 3", frame(3, "hi"), "Websocket received invalid data", protocol},
        {"reserved data opcode 7", frame(7, "hi"), "Websocket received invalid data", protocol},
        {"reserved control opcode 11", frame(11, ""), "Websocket received invalid data", protocol},
        {"reserved control opcode 15", frame(15, ""), "Websocket received invalid data", protocol},
        // Announced past the cap: refused at once rather than waited for.
        {"frame beyond 16 MiB", frame(2, "").substr(0, 1) + std::string("\xff\0\0\0\0\x01\0\0\x01", 9),
         "Websocket message too large", "\x03\xf1"},
        {"message beyond 16 MiB in fragments",
         frame(1, std::string(9 << 20, 'a'), false) + frame(0, std::string(9 << 20, 'a'), false),
         "Websocket message too large", "\x03\xf1"},
    };
    for (const auto &c : cases)
    {
        // The site is shared by all cases, so its record is emptied first; otherwise `closed == 1`
        // would already hold from the case before.
        site.echo = {};
        std::pair<int, std::string> answer;
        alongside(loop,
                  [&]
                  {
                      Client client(port);
                      client.send(upgrade);
                      client.until("\r\n\r\n");
                      client.send(c.bytes);
                      answer = client.frame();
                  });
        ASSERT_TRUE(loop.runUntil([&] { return site.echo.closed == 1; })) << c.what;
        ASSERT_EQ(site.echo.errors.size(), 1u) << c.what;
        EXPECT_EQ(site.echo.errors[0], c.error) << c.what;
        EXPECT_EQ(answer, (std::pair<int, std::string>{8, c.close})) << c.what;
    }
}

TEST(WebSocketRefusal, AnUpgradeTurnedDownGivesUpItsPlace)
{
    struct Refusing : Site
    {
        void onUpgrade(Httpd::Connection *connection, const Httpd::Header &header) override
        {
            // Accepting without an endpoint must report failure, which is noted here for the test
            // to check.
            refused = !connection->accept(header, nullptr);
        }
        bool refused = false;
    };
    Loop loop;
    Refusing site;
    // With a maximum of one a lost place would keep the listener paused for good.
    Httpd::Server server{&loop, nullptr, &site, 1};
    uint16_t port = listen(server);
    alongside(loop,
              [&]
              {
                  Client client(port);
                  client.send(upgrade);
                  client.readAll(1);
              });
    EXPECT_TRUE(site.refused);
    // The refused connection has to be counted out before the second client can get in, since the
    // maximum is one.
    EXPECT_TRUE(loop.runUntil([&] { return server.connections() == 0; }, 5));
    std::string answer;
    alongside(loop,
              [&]
              {
                  Client client(port);
                  client.send("GET /hello HTTP/1.0\r\n\r\n");
                  answer = client.readAll(5);
              });
    EXPECT_NE(answer.find("hello"), std::string::npos) << answer;
    EXPECT_TRUE(loop.runUntil([&] { return server.connections() == 0; }, 5));
}

// A stream carried on by a thread of its own may end after its server is gone (the console's at shutdown): its end
// still counts down, and wakes no server.
TEST(WebSocketHandover, AStreamEndingAfterItsServerIsGone)
{
    // Takes the stream over from the server: it detaches it and keeps the pointer, which the test
    // later deletes itself.
    struct Keeping : Httpd::Endpoint
    {
        void onConnected(Httpd::WebSocket *stream, const Httpd::Header &) override
        {
            stream->detach();
            socket = stream;
        }
        void onClosed(Httpd::WebSocket *) override {}
        Httpd::WebSocket *socket = nullptr;
    };
    struct Keeper : Site
    {
        Httpd::Endpoint *onConnect(Httpd::Connection *, const Httpd::Header &) override { return &keeping; }
        Keeping keeping;
    };
    Loop loop;
    Keeper site;
    // At its maximum, so that the stream's end would wake the server to resume its listener.
    auto server = std::make_unique<Httpd::Server>(&loop, nullptr, &site, 1);
    // No `alongside` is needed here: connecting to a listening socket and sending a short request
    // complete without the server's loop running.
    Client client(listen(*server));
    client.send(upgrade);
    ASSERT_TRUE(loop.runUntil([&] { return site.keeping.socket != nullptr; }, 5));
    EXPECT_EQ(server->connections(), 1);
    // The order is the point of the test: the server goes first, and the stream's destructor then
    // runs without it.
    server.reset();
    delete site.keeping.socket;
}

// Checks the length encoding at its boundaries. Up to 125 the length sits in the second byte and
// the header is 2 bytes; 126 to 65535 adds 2 bytes after the marker 126; from 65536 on, 8 bytes
// follow the marker 127, giving 10.
TEST_F(WebSocketTest, FrameHeaders)
{
    struct Case
    {
        uint64_t length;
        size_t size;
        unsigned second;
    } cases[] = {{125, 2, 125}, {126, 4, 126}, {65535, 4, 126}, {65536, 10, 127}};
    for (const auto &c : cases)
    {
        Httpd::WS::Command command(1, true, c.length);
        EXPECT_EQ(command.size(), c.size) << c.length;
        // 0x81 is the final bit 0x80 together with opcode 1, text.
        EXPECT_EQ(command.data()[0], 0x81);
        EXPECT_EQ(command.data()[1], c.second) << c.length;
    }
    EXPECT_EQ(Httpd::WS::Confirmation("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// Leaving the `async with` block performs the closing handshake, so the endpoint must see one
// close after the script has ended.
TEST_F(WebSocketTest, PythonClient)
{
    std::string script = "import asyncio, websockets\n"
                         "async def main():\n"
                         "    async with websockets.connect('ws://127.0.0.1:" +
                         std::to_string(port) +
                         "/ws') as ws:\n"
                         "        await ws.send('abc')\n"
                         "        print(await ws.recv())\n"
                         "        await ws.ping()\n"
                         "asyncio.run(main())\n";
    std::string name = credentials() + "/client.py";
    std::ofstream(name) << script;
    // Standard error is merged into the output, so a Python traceback appears in the failure
    // message.
    auto out = run(loop, "/usr/bin/python3 " + name + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.out;
    EXPECT_EQ(out.out, "abc\n");
    EXPECT_TRUE(loop.runUntil([&] { return site.echo.closed == 1; }));
}

} // namespace

// One JSON value as one WebSocket message, through a server on the test's loop and a raw client.
#include "web/buffer.h"
#include "web/frames.h"

#include "foundation/json/value.h"

namespace
{

using namespace Testing;

/// Answers every message with the value, or else the pieces of text, written through a buffer.
class Writer : public Httpd::Endpoint
{
public:
    // The pieces and the value go out through a buffer that lives for this one call. Nothing after
    // the last write tells it that the message is complete, so its destruction at return is what
    // has to produce the final frame the test waits for.
    void onMessage(Httpd::WebSocket *socket, const char *, size_t) override
    {
        Web::Buffer buffer(socket);
        // A null value selects the pieces instead. The cases that set a value leave the pieces
        // empty, so one message never mixes the two.
        if (value.type() != fjson_type_null) value.dumpto(buffer);
        for (const auto &piece : pieces)
            buffer.process(piece.data(), piece.size());
    }
    void onClosed(Httpd::WebSocket *) override {}
    Norvander::JSON::Value value;
    std::vector<std::string> pieces;
};

class Routes : public Httpd::Handler
{
public:
    Httpd::Endpoint *onConnect(Httpd::Connection *, const Httpd::Header &) override { return &writer; }
    Writer writer;
};

TEST(WebBuffer, OneValueOneFragmentedTextMessage)
{
    struct Case
    {
        const char *what;
        const char *json;
        std::vector<std::string> pieces;
        std::string expected;
        /// At least this many frames.
        size_t frames;
    };
    const std::string text(3000, 't');
    // In the cut case é (c3 a9) is split over two pieces and € (e2 82 ac) over three, so bytes
    // must be held back until the character is complete. In the invalid case ff and the truncated
    // e2 82 give one U+FFFD each, while the surrogate ed a0 80 gives three. The literals are
    // broken after some escapes because "\xa9cd" would be read as one long hex escape.
    const Case cases[] = {
        {"a value through the serialiser", R"({"a":"hi"})", {}, R"({ "a": "hi" })", 2},
        {"a long value", nullptr, {"{\"a\":\"", text, "\"}"}, "{\"a\":\"" + text + "\"}", 4},
        {"characters cut between pieces stay whole",
         nullptr,
         {"ab\xc3",
          "\xa9"
          "cd\xe2",
          "\x82", "\xac"},
         "ab\xc3\xa9"
         "cd\xe2\x82\xac",
         3},
        {"invalid sequences become U+FFFD",
         nullptr,
         {"a\xff"
          "b\xe2\x82"
          "c\xed\xa0\x80"
          "d"},
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "d",
         2},
    };
    Loop loop;
    Routes routes;
    Httpd::Server server(&loop, nullptr, &routes, 0, 1);
    const uint16_t port = listen(server);
    for (const auto &one : cases)
    {
        // One writer serves all cases, so both fields are replaced before the client connects; a
        // leftover value would be sent ahead of the next case's pieces.
        routes.writer.value = one.json ? Norvander::JSON::parse(one.json) : Norvander::JSON::Value();
        routes.writer.pieces = one.pieces;
        std::vector<Frame> frames;
        ASSERT_TRUE(alongside(loop,
                              [&]
                              {
                                  Client client(port);
                                  client.send("GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: "
                                              "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                              "Sec-WebSocket-Version: 13\r\n\r\n");
                                  // Reads past the whole handshake reply, so that the next bytes
                                  // received start a frame.
                                  client.until("\r\n\r\n");
                                  // A masked text frame "x".
                                  client.send(std::string("\x81\x81\x00\x00\x00\x00x", 7));
                                  // A negative opcode ends the loop too, since waiting for a final
                                  // frame would then go on forever.
                                  do
                                      frames.push_back(receive(client));
                                  while (frames.back().opcode >= 0 && !frames.back().final);
                              }))
            << one.what;
        ASSERT_GE(frames.size(), one.frames) << one.what;
        std::string text;
        for (size_t i = 0; i < frames.size(); ++i)
        {
            // The first frame carries opcode 1 (text), the following ones 0 (continuation), and
            // the final bit may appear on the last alone.
            EXPECT_EQ(frames[i].opcode, i == 0 ? 1 : 0) << one.what << " " << i;
            EXPECT_EQ(frames[i].final, i + 1 == frames.size()) << one.what << " " << i;
            text += frames[i].payload;
        }
        EXPECT_TRUE(frames.back().payload.empty()) << one.what;
        EXPECT_EQ(text, one.expected) << one.what;
        // The client closed when its lambda returned; the server has to notice before the next
        // case changes the writer.
        EXPECT_TRUE(loop.runUntil([&] { return server.connections() == 0; })) << one.what;
    }
}

} // namespace

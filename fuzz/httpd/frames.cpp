// libFuzzer target over what a WebSocket client sends after its upgrade:
// frames of every opcode and length form, masked or not, fragmented messages
// with control frames between the fragments, close frames and lengths beyond
// the limit, read by the `Httpd::WebSocket` that a real `Httpd::Server` makes
// for a fixed upgrade request over TCP (exchange.h). The endpoint echoes each
// message, closes on "close" and pings on "ping".
//
// The first input byte chooses the packet sizes (0: one packet); the rest
// follows the upgrade request as it is. What must hold besides the exchange's
// rules: the server answers with "101", and what it writes after that answer is
// a sequence of whole, unmasked frames of known opcodes.
#include "exchange.h"

#include <cstdint>
#include <string>

namespace
{

namespace Httpd = Norvander::Httpd;

const std::string upgrade = "GET /events HTTP/1.1\r\n"
                            "Host: 127.0.0.1\r\n"
                            "Upgrade: websocket\r\n"
                            "Connection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                            "Sec-WebSocket-Version: 13\r\n"
                            "\r\n";

class Streams : public Httpd::Handler
{
public:
    Httpd::Endpoint *onConnect(Httpd::Connection *, const Httpd::Header &) override { return &echo; }
    Exchange::Echo echo;
};

/// The frames the server wrote after its handshake answer.
void checkFrames(const std::string &output)
{
    if (!output.starts_with("HTTP/1.1 101 ")) Exchange::fail("the upgrade was not answered with 101");
    const size_t head = output.find("\r\n\r\n");
    if (head == std::string::npos) Exchange::fail("the handshake answer has no end");
    const auto *bytes = reinterpret_cast<const unsigned char *>(output.data());
    size_t at = head + 4;
    while (at < output.size())
    {
        const size_t left = output.size() - at;
        if (left < 2) Exchange::fail("a frame cut short in its header");
        const unsigned opcode = bytes[at] & 0x0f;
        if ((bytes[at] & 0x70) != 0 || (opcode > 2 && opcode < 8) || opcode > 10)
            Exchange::fail("a frame with reserved bits or opcode");
        if ((bytes[at + 1] & 0x80) != 0) Exchange::fail("a masked frame from the server");
        uint64_t length = bytes[at + 1] & 0x7f;
        size_t header = 2;
        if (length >= 126)
        {
            header = length == 126 ? 4 : 10;
            if (left < header) Exchange::fail("a frame cut short in its length");
            length = 0;
            for (size_t k = 2; k < header; ++k)
                length = length << 8 | bytes[at + k];
        }
        if (length > left - header) Exchange::fail("a frame cut short in its payload");
        at += header + size_t(length);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // the loopback socket's buffers take this much while the server is busy
    if (size == 0 || size > 1000000) return 0;
    static Streams streams;
    static Exchange::World *world = new Exchange::World(&streams);
    checkFrames(Exchange::exchange(*world, upgrade, data + 1, size - 1, data[0]));
    Exchange::balanced(streams.echo);
    return 0;
}

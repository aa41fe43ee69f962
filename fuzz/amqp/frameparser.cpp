// Feeds arbitrary octets to a connection that finished its handshake and has a consumer, a fetch, a
// recall receiver and a confirming publisher waiting, the way a transport would: parse, drop what was
// consumed, come back with the rest. The first octet chooses the frame maximum and how the input is cut.
#include "amqp/amqp.h"
#include "amqp/bytebuffer.h"
#include "amqp/channelopenokframe.h"
#include "amqp/confirmselectokframe.h"
#include "amqp/connectionopenokframe.h"
#include "amqp/connectionstartframe.h"
#include "amqp/connectiontuneframe.h"
#include "amqp/copiedbuffer.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace
{

// Plays the broker's side of an AMQP connection in memory: prepared reply frames take it through
// login and channel opening, then the fuzz input arrives as whatever the broker would send next.
// Handler owns the connection, throws away what it writes and records errors, and its failed flag
// ends the feeding loop.
struct Handler : AMQP::ConnectionHandler
{
    std::unique_ptr<AMQP::Connection> connection;
    bool failed = false;
    size_t sent = 0;

    void onData(AMQP::Connection *, const char *, size_t size) override { sent += size; }
    void onError(AMQP::Connection *, const char *) override { failed = true; }
};

std::string encode(const AMQP::Frame &frame)
{
    AMQP::CopiedBuffer buffer(frame);
    return std::string(buffer.data(), buffer.size());
}

void feed(AMQP::Connection &connection, const std::string &octets)
{
    // The count of consumed octets is ignored, so callers must pass whole frames; a partial one
    // would be lost.
    connection.parse(AMQP::ByteBuffer(octets.data(), octets.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    uint8_t control = data[0];
    ++data, --size;
    // Bit 0 picks the frame maximum and the upper seven bits the piece size, where 0 means all at
    // once. A control octet of 7 gives 4096 and pieces of 3, so ten octets arrive as 3, 3, 3 and
    // 1.
    uint32_t frameMax = (control & 1) ? 4096 : 0;
    size_t chunk = (control >> 1) == 0 ? size : (control >> 1);

    Handler handler;
    handler.connection = std::make_unique<AMQP::Connection>(&handler, AMQP::Login("guest", "guest"), "/");
    AMQP::Connection &connection = *handler.connection;
    feed(connection, encode(AMQP::ConnectionStartFrame(0, 9, AMQP::Table(), "PLAIN", "en_US")));
    feed(connection, encode(AMQP::ConnectionTuneFrame(0, frameMax, 0)));
    feed(connection, encode(AMQP::ConnectionOpenOKFrame()));

    AMQP::Channel consuming(&connection);
    AMQP::Channel publishing(&connection);
    // The numbers follow the order of construction: consuming is channel 1, publishing is channel
    // 2. The confirm reply below relies on this too.
    feed(connection, encode(AMQP::ChannelOpenOKFrame(1)) + encode(AMQP::ChannelOpenOKFrame(2)));
    size_t bytes = 0;
    consuming.consume("q", "tag")
        .onMessage(
            [&](const AMQP::Message &message, uint64_t tag, bool)
            {
                bytes += message.bodySize();
                consuming.ack(tag);
            });
    consuming.get("q").onMessage([&](const AMQP::Message &message, uint64_t, bool) { bytes += message.bodySize(); });
    consuming.recall().onBounced([&](const AMQP::Message &message, int16_t, const std::string &)
                                 { bytes += message.bodySize(); });
    AMQP::Reliable<AMQP::Throttle> publisher(publishing, 2);
    feed(connection, encode(AMQP::ConfirmSelectOKFrame(2)));
    // Four messages against a throttle of 2 leave two queued, so acknowledgements in the input can
    // also release further publishes.
    for (int i = 0; i < 4; ++i)
        publisher.publish("", "q", "message").onAck([&] { ++bytes; });

    std::string pending;
    for (size_t offset = 0; offset < size && !handler.failed;)
    {
        size_t take = chunk < size - offset ? chunk : size - offset;
        pending.append(reinterpret_cast<const char *>(data) + offset, take);
        offset += take;
        uint64_t used = connection.parse(AMQP::ByteBuffer(pending.data(), pending.size()));
        // An incomplete frame stays at the front and is parsed again with the next piece appended.
        // The parser reads directly from this string, so it is trimmed only after parse returns.
        pending.erase(0, used);
    }
    return 0;
}

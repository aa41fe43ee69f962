// The library against a real broker over a plain blocking socket: handshake, a queue whose arguments
// carry the field types that brokers are picky about, confirmed publishing, consuming and closing.
#include "amqp/amqp.h"
#include "amqp/bytebuffer.h"
#include "fixtures/rabbitmq.h"
#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

/// A connection over a blocking socket, pumped until a condition holds.
class Link : public AMQP::ConnectionHandler
{
    int _fd = -1;
    // Octets read but not yet consumed by the parser. The start of a frame waits here until the
    // rest has arrived.
    std::string _received;

public:
    std::unique_ptr<AMQP::Connection> connection;
    std::vector<std::string> errors;
    bool ready = false, closed = false;

    explicit Link(uint16_t port)
    {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            throw std::runtime_error("cannot connect to the broker");
        // Must come after the connect: a new connection sends its protocol header through onData
        // at once, which needs a working socket.
        connection = std::make_unique<AMQP::Connection>(this, AMQP::Login("guest", "guest"), "/");
    }
    ~Link() override
    {
        // The connection goes first, while the socket is open and this handler's overrides still
        // exist, so whatever it reports on its way out has somewhere to go.
        connection.reset();
        close(_fd);
    }
    void onData(AMQP::Connection *, const char *data, size_t size) override
    {
        // One write may take only part of the octets, so the loop moves on by the number taken.
        while (size > 0)
        {
            ssize_t written = write(_fd, data, size);
            if (written <= 0) return;
            data += written;
            size -= static_cast<size_t>(written);
        }
    }
    void onReady(AMQP::Connection *) override { ready = true; }
    void onError(AMQP::Connection *, const char *message) override { errors.emplace_back(message); }
    void onClosed(AMQP::Connection *) override { closed = true; }

    /// Reads and parses until `done` holds or a connection error; false after ten seconds.
    bool pump(const std::function<bool()> &done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before anything else, so one that already holds succeeds without
        // reading, even when an error has been logged.
        while (!done())
        {
            if (!errors.empty() || std::chrono::steady_clock::now() > deadline) return false;
            pollfd poller{_fd, POLLIN, 0};
            // The wait is cut into steps of 100 ms so that the deadline is looked at even while
            // the broker stays silent.
            if (poll(&poller, 1, 100) <= 0) continue;
            char buffer[65536];
            ssize_t size = read(_fd, buffer, sizeof(buffer));
            // Zero means the peer closed the stream and a negative value means the read failed;
            // both end the pumping.
            if (size <= 0)
            {
                errors.emplace_back("the broker closed the socket");
                return false;
            }
            _received.append(buffer, static_cast<size_t>(size));
            // The parser answers how many octets it used. Only those are erased, and the remainder
            // is offered again together with the next read.
            uint64_t used = connection->parse(AMQP::ByteBuffer(_received.data(), _received.size()));
            _received.erase(0, used);
        }
        return true;
    }
};

TEST(RealBroker, DeclaresPublishesWithConfirmsAndConsumes)
{
    const auto &broker = Fixtures::RabbitMQ::instance();
    ASSERT_TRUE(broker.error.empty()) << broker.error;
    Link link(static_cast<uint16_t>(broker.port));
    // When pump fails without a logged error, the deadline is the only cause left, hence the text
    // "timeout".
    ASSERT_TRUE(link.pump([&] { return link.ready; })) << (link.errors.empty() ? "timeout" : link.errors[0]);

    AMQP::Channel channel(link.connection.get());
    // every type this library writes into a table; a short string or a 16-bit number in the forms
    // the broker misreads would cost the connection here
    AMQP::Table arguments;
    arguments.set("x-kestrom-short-string", AMQP::ShortString("hello"))
        .set("x-kestrom-short", AMQP::Short(-2))
        .set("x-kestrom-ushort", AMQP::UShort(2))
        .set("x-kestrom-long", AMQP::Long(-3))
        .set("x-kestrom-longlong", AMQP::LongLong(-4))
        .set("x-kestrom-ulonglong", AMQP::ULongLong(5))
        .set("x-kestrom-octet", AMQP::Octet(-6))
        .set("x-kestrom-uoctet", AMQP::UOctet(7))
        .set("x-kestrom-double", AMQP::Double(0.5))
        .set("x-kestrom-decimal", AMQP::DecimalField(2, 125))
        .set("x-kestrom-timestamp", AMQP::Timestamp(1700000000))
        .set("x-kestrom-void", AMQP::VoidField());
    arguments["x-kestrom-flag"] = true;
    AMQP::Array array;
    array.push_back(AMQP::ShortString("in an array"));
    array.push_back(AMQP::Short(9));
    arguments.set("x-kestrom-array", array);
    std::string queue;
    // An empty name lets the broker choose one, which arrives with the answer. A non-empty queue
    // variable is thus the sign that the declaration, with all its arguments, was accepted.
    channel.declareQueue("", AMQP::exclusive | AMQP::autodelete, arguments)
        .onSuccess([&](const std::string &name, uint32_t, uint32_t) { queue = name; });
    ASSERT_TRUE(link.pump([&] { return !queue.empty(); })) << (link.errors.empty() ? "timeout" : link.errors[0]);

    AMQP::Channel publishing(link.connection.get());
    // At most two messages may be unconfirmed. Confirms are read only inside pump, so of the five
    // messages published in the loop three have to wait until earlier ones are acknowledged.
    AMQP::Reliable<AMQP::Throttle> publisher(publishing, 2);
    int acked = 0;
    for (int i = 0; i < 5; ++i)
    {
        AMQP::Table headers;
        // The numbers run from 0 down to -4, so the sign must survive the trip as well.
        headers.set("short", AMQP::ShortString("header " + std::to_string(i))).set("number", AMQP::Short(-int16_t(i)));
        std::string body = "message " + std::to_string(i);
        AMQP::Envelope envelope(body);
        envelope.setHeaders(headers);
        envelope.setContentType("text/plain");
        // The callbacks run later, inside pump, which is why the counter lives outside the loop.
        publisher.publish("", queue, envelope).onAck([&] { ++acked; });
    }
    ASSERT_TRUE(link.pump([&] { return acked == 5; })) << (link.errors.empty() ? "timeout" : link.errors[0]);
    EXPECT_EQ(publisher.unacknowledged(), 0u);

    std::vector<std::string> received;
    // The messages are confirmed by now and wait in the queue, so consuming can start after
    // publishing.
    channel.consume(queue).onMessage(
        [&](const AMQP::Message &message, uint64_t tag, bool)
        {
            const AMQP::Table &headers = message.headers();
            // Joins everything that should survive into one text: the message with i = 4 gives
            // "message 4|header 4|-4|text/plain".
            received.push_back(std::string(message.body(), message.bodySize()) + "|" +
                               static_cast<const std::string &>(headers.get("short")) + "|" +
                               std::to_string(static_cast<int32_t>(headers.get("number"))) + "|" +
                               message.contentType());
            // Delivery tags count per channel, so the acknowledgement goes out on the channel that
            // consumed.
            channel.ack(tag);
        });
    ASSERT_TRUE(link.pump([&] { return received.size() == 5; })) << (link.errors.empty() ? "timeout" : link.errors[0]);
    EXPECT_EQ(received[0], "message 0|header 0|0|text/plain");
    EXPECT_EQ(received[4], "message 4|header 4|-4|text/plain");

    link.connection->close();
    // Closing needs the broker's answer, so the socket has to be pumped once more before onClosed
    // can run.
    EXPECT_TRUE(link.pump([&] { return link.closed; })) << (link.errors.empty() ? "timeout" : link.errors[0]);
    EXPECT_TRUE(link.errors.empty());
}

} // namespace

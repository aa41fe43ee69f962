// The byte level: golden encodings checked against the protocol's published numbers, frame cutting,
// dispatch errors, output buffers, field values and tables, message properties, and a real broker's
// connection.start.
#include "amqp/amqp.h"
#include "amqp/basicackframe.h"
#include "amqp/basicconsumeframe.h"
#include "amqp/basicheaderframe.h"
#include "amqp/basicpublishframe.h"
#include "amqp/bodyframe.h"
#include "amqp/buffercheck.h"
#include "amqp/bytebuffer.h"
#include "amqp/channelopenframe.h"
#include "amqp/connectioncloseokframe.h"
#include "amqp/connectionstartframe.h"
#include "amqp/connectiontuneokframe.h"
#include "amqp/exchangedeclareframe.h"
#include "amqp/heartbeatframe.h"
#include "amqp/passthroughbuffer.h"
#include "amqp/protocolexception.h"
#include "amqp/protocolheaderframe.h"
#include "amqp/queuedeleteframe.h"
#include "amqp/transactioncommitframe.h"
#include "amqpxml.h"
#include "broker.h"
#include "frames.h"
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace
{

using AmqpTest::encode;
using AmqpTest::hex;

// Octets are taken as int so that values such as 0xCE can be listed without a narrowing error. The
// cast keeps the low eight bits, and zero octets survive because each is pushed into the string
// singly.
std::string bytes(std::initializer_list<int> octets)
{
    std::string result;
    for (int octet : octets)
        result.push_back(static_cast<char>(octet));
    return result;
}

// Both ids go out high octet first, as they stand at the start of a method or header payload:
// class 60, method 80 becomes 00 3C 00 50.
std::string ids(const AmqpTest::XmlMethod &method)
{
    return bytes({method.classID >> 8, method.classID & 255, method.methodID >> 8, method.methodID & 255});
}

// The encoding is held as a callable and runs only in the loop. Rows that capture by reference
// depend on the locals declared above the array, which must therefore outlive it.
struct Golden
{
    const char *what;
    const char *method; // the XML name whose class and method ids the frame carries, or null
    std::function<std::string()> encoded;
    // Upper-case hex pairs with single spaces, in exactly the form hex() prints, because the two
    // are compared as text.
    const char *expected;
};

TEST(Wire, GoldenEncodings)
{
    // Every octet of this timestamp is different, so a reversed or shifted integer shows up in the
    // expected octets.
    AMQP::MetaData typeAndTime;
    typeAndTime.setContentType("text/plain");
    typeAndTime.setTimestamp(0x0102030405060708ull);
    AMQP::MetaData persistent;
    persistent.setDeliveryMode(2);
    persistent.setPriority(9);
    AMQP::Table strings;
    // The two entries take 9 and 7 octets. "a" is 1 + 1 for the name, 1 for the type, 4 for the
    // length and 2 for the text; "b" is 1 + 1 + 1 + 4. That gives the count 00 00 00 10, and -2 is
    // widened to FF FF FF FE.
    strings.set("a", AMQP::ShortString("hi"));
    strings.set("b", AMQP::Short(-2));
    const Golden rows[] = {
        {"protocol header", nullptr, [] { return encode(AMQP::ProtocolHeaderFrame(0, 9, 1)); },
         "41 4D 51 50 00 00 09 01"},
        {"heartbeat", nullptr, [] { return encode(AMQP::HeartbeatFrame()); }, "08 00 00 00 00 00 00 CE"},
        {"close-ok has no arguments", "connection.close-ok", [] { return encode(AMQP::ConnectionCloseOKFrame()); },
         "01 00 00 00 00 00 04 00 0A 00 33 CE"},
        {"tx.commit on channel 1", "tx.commit", [] { return encode(AMQP::TransactionCommitFrame(1)); },
         "01 00 01 00 00 00 04 00 5A 00 14 CE"},
        {"basic.ack on channel 3, tag 5, multiple", "basic.ack", [] { return encode(AMQP::BasicAckFrame(3, 5, true)); },
         "01 00 03 00 00 00 0D 00 3C 00 50 00 00 00 00 00 00 00 05 01 CE"},
        {"channel.open carries the empty reserved string", "channel.open",
         [] { return encode(AMQP::ChannelOpenFrame(1)); }, "01 00 01 00 00 00 05 00 14 00 0A 00 CE"},
        {"tune-ok", "connection.tune-ok", [] { return encode(AMQP::ConnectionTuneOKFrame(2047, 131072, 60)); },
         "01 00 00 00 00 00 0C 00 0A 00 1F 07 FF 00 02 00 00 00 3C CE"},
        {"exchange.declare: durable is bit 1", "exchange.declare",
         [] {
             // The second of the five booleans is the one set, so the flags octet is 02. The
             // payload of 0x14 = 20 octets is 4 for the ids, 2 reserved, 2 for "x", 7 for
             // "direct", 1 for the flags and 4 for the empty table.
             return encode(
                 AMQP::ExchangeDeclareFrame(1, "x", "direct", false, true, false, false, false, AMQP::Table()));
         },
         "01 00 01 00 00 00 14 00 28 00 0A 00 00 01 78 06 64 69 72 65 63 74 02 00 00 00 00 CE"},
        {"queue.delete: if-empty and no-wait are bits 1 and 2", "queue.delete",
         [] { return encode(AMQP::QueueDeleteFrame(2, "q", false, true, true)); },
         "01 00 02 00 00 00 09 00 32 00 28 00 00 01 71 06 CE"},
        {"basic.consume: no-ack and exclusive are bits 1 and 2", "basic.consume",
         [] { return encode(AMQP::BasicConsumeFrame(1, "q", "", false, true, true, false, AMQP::Table())); },
         "01 00 01 00 00 00 0E 00 3C 00 14 00 00 01 71 00 06 00 00 00 00 CE"},
        {"basic.publish: mandatory is bit 0", "basic.publish",
         [] { return encode(AMQP::BasicPublishFrame(1, "ex", "rk", true, false)); },
         "01 00 01 00 00 00 0D 00 3C 00 28 00 00 02 65 78 02 72 6B 01 CE"},
        {"content header: content type and timestamp are flags 15 and 6", nullptr,
         [&] { return encode(AMQP::BasicHeaderFrame(1, typeAndTime, 0)); },
         "02 00 01 00 00 00 21 00 3C 00 00 00 00 00 00 00 00 00 00 80 40 0A 74 65 78 74 2F 70 6C 61 69 6E 01 02 03 "
         "04 05 06 07 08 CE"},
        {"content header: delivery mode and priority are flags 12 and 11", nullptr,
         [&] { return encode(AMQP::BasicHeaderFrame(1, persistent, 300)); },
         "02 00 01 00 00 00 10 00 3C 00 00 00 00 00 00 00 00 01 2C 18 00 02 09 CE"},
        {"body", nullptr, [] { return encode(AMQP::BodyFrame(1, "abc", 3)); }, "03 00 01 00 00 00 03 61 62 63 CE"},
        {"a table sends short strings as S and 16-bit numbers as I", nullptr,
         [&]
         {
             std::string out;
             // The sink keeps only a reference, so the string has to be declared before it and
             // outlive it.
             struct Sink : AMQP::OutBuffer
             {
                 std::string &out;
                 explicit Sink(std::string &out) : out(out) {}
                 void append(const void *data, size_t size) override
                 {
                     out.append(static_cast<const char *>(data), size);
                 }
             } sink(out);
             strings.fill(sink);
             // Frame sizes are announced before the content is written, so size() must agree with
             // what fill() produces. Here both are 20: the count's own 4 octets plus the 16 it
             // announces.
             EXPECT_EQ(out.size(), strings.size());
             return out;
         },
         "00 00 00 10 01 61 53 00 00 00 02 68 69 01 62 49 FF FF FF FE"},
    };
    const auto &xml = AmqpTest::xmlProtocol();
    for (const auto &row : rows)
    {
        std::string encoded = row.encoded();
        EXPECT_EQ(hex(encoded), row.expected) << row.what;
        // Rows without an XML name are not method frames or, like the bare table, not frames at
        // all, so there are no method ids to look up.
        if (!row.method) continue;
        const auto &method = xml.methods.at(row.method);
        // Seven octets of frame header and four of ids are the least a method frame can hold
        // before the substring below is meaningful.
        ASSERT_GE(encoded.size(), 11u);
        // The ids come from the XML here, so a mistake made both in the frame class and in the
        // hand-written hex is still noticed.
        EXPECT_EQ(encoded.substr(7, 4), ids(method)) << row.what << ": ids differ from the XML";
    }
}

// Arguments synthesised from the XML's field list must decode into the library's frame class and encode
// back to the same octets: a field out of order or of the wrong width breaks the round trip.
TEST(Wire, EveryMethodMatchesTheXmlFieldOrder)
{
    const auto &xml = AmqpTest::xmlProtocol();
    const auto &factories = AmqpTest::frameFactories();
    for (const auto &[name, method] : xml.methods)
    {
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a prefix test and skips a matching reply method as well.
        if (name.rfind("connection.update-secret", 0) == 0) continue; // not part of the library
        auto factory = factories.find(name);
        // This has to be fatal: the iterator is dereferenced further down.
        ASSERT_NE(factory, factories.end()) << name << " has no frame class";
        std::string args;
        // "bit" is the next free position in the current flags octet. "index" counts fields from 1
        // and is built into their values, so two neighbouring fields of the same type differ and a
        // swap cannot go unnoticed.
        int bit = 0, index = 0;
        for (const auto &field : method.fields)
        {
            ++index;
            if (field.type == "bit")
            {
                // Consecutive bit fields share one octet, which is opened by the first of them and
                // again after eight.
                if (bit == 0) args.push_back(0);
                // Only fields with an odd index are set, which makes neighbours differ. Four bits
                // at indexes 4 to 7 set positions 1 and 3, giving 0x0A. The shift binds tighter
                // than the bitwise or.
                if (!field.reserved && index % 2 == 1) args.back() = static_cast<char>(args.back() | 1 << bit);
                bit = (bit + 1) % 8;
                continue;
            }
            // Any other type ends the run of bits, so a later bit field starts an octet of its
            // own.
            bit = 0;
            // Reserved fields are sent as zero or empty. The decoded frame is encoded again and
            // compared octet by octet, so a made-up value there would have to be remembered by the
            // frame class.
            int v = field.reserved ? 0 : index;
            // Multi-octet integers carry a second non-zero octet where there is room, as in 256 +
            // v for a long, and strings carry the index in their text: a short string at index 3
            // is "f3". A wrong width then moves everything behind it.
            if (field.type == "octet")
                args += bytes({v});
            else if (field.type == "short")
                args += bytes({0, v});
            else if (field.type == "long")
                args += bytes({0, 0, 1, v});
            else if (field.type == "longlong" || field.type == "timestamp")
                args += bytes({0, 0, 0, 0, 0, 0, 2, v});
            else if (field.type == "shortstr")
                args += field.reserved ? bytes({0}) : bytes({2, 'f', '0' + v});
            else if (field.type == "longstr")
                args += field.reserved ? bytes({0, 0, 0, 0}) : bytes({0, 0, 0, 3, 'l', '0' + v, 'x'});
            else if (field.type == "table")
                args += bytes({0, 0, 0, 8, 1, 'k', 'S', 0, 0, 0, 1, 'v'});
            else
                FAIL() << name << ": unknown type " << field.type;
        }
        // Class 10 is the connection class, whose methods travel on channel 0; the other classes
        // get a real channel number.
        uint16_t channel = method.classID == 10 ? 0 : 1;
        std::string payload = ids(method) + args;
        // Only the lowest octet of the size is filled in, so the synthesised payload has to stay
        // below 256 octets.
        std::string raw = bytes({1, 0, channel, 0, 0, 0, int(payload.size())}) + payload + bytes({0xCE});
        AMQP::ByteBuffer buffer(raw.data(), raw.size());
        // A maximum of 0 means no limit. The two reads that follow take the class and method ids,
        // because the factories expect the reader to stand at the first argument.
        AMQP::ReceivedFrame received(buffer, 0);
        received.nextUint16();
        received.nextUint16();
        auto frame = factory->second(received);
        EXPECT_EQ(frame->classID(), method.classID) << name;
        EXPECT_EQ(frame->methodID(), method.methodID) << name;
        // The position counts from the start of the frame, header included. Only the end octet
        // 0xCE may be left over.
        EXPECT_EQ(received.position(), raw.size() - 1) << name << ": arguments not read to their end";
        EXPECT_EQ(hex(encode(*frame)), hex(raw)) << name;
    }
}

TEST(Wire, PropertyFlagsFollowTheXmlOrder)
{
    // every property present: each value then stands in the XML's order, after flags FF FC
    AMQP::Table headers;
    // The values are chosen by position in the property list, in hex for the texts: "p1" is the
    // first, delivery mode 4 the fourth, timestamp 10 the tenth and "pe" the fourteenth. A
    // misplaced property can be recognised by its value.
    headers["h"] = "v";
    AMQP::MetaData all;
    all.setContentType("p1");
    all.setContentEncoding("p2");
    all.setHeaders(headers);
    all.setDeliveryMode(4);
    all.setPriority(5);
    all.setCorrelationID("p6");
    all.setReplyTo("p7");
    all.setExpiration("p8");
    all.setMessageID("p9");
    all.setTimestamp(10);
    all.setTypeName("pb");
    all.setUserID("pc");
    all.setAppID("pd");
    all.setClusterID("pe");
    // Nineteen octets come before the flags: 7 of frame header, 2 of class, 2 of weight and 8 of
    // body size. The pop_back then removes the end octet, leaving flags and values only.
    std::string encoded = encode(AMQP::BasicHeaderFrame(0, all, 0)).substr(19);
    encoded.pop_back();
    const auto &properties = AmqpTest::xmlProtocol().basicProperties;
    // Fatal because the loop below indexes both local arrays and the XML list up to 13.
    ASSERT_EQ(properties.size(), 14u);
    // Fourteen properties occupy flags 15 down to 2, and the two lowest bits stay clear.
    std::string expected = bytes({0xFF, 0xFC});
    const char *types[] = {"shortstr", "shortstr", "table",     "octet",    "octet",    "shortstr", "shortstr",
                           "shortstr", "shortstr", "timestamp", "shortstr", "shortstr", "shortstr", "shortstr"};
    const std::string texts[] = {"p1", "p2", "", "", "", "p6", "p7", "p8", "p9", "", "pb", "pc", "pd", "pe"};
    for (size_t i = 0; i < 14; ++i)
    {
        EXPECT_EQ(properties[i].type, types[i]) << properties[i].name;
        if (properties[i].type == "shortstr")
            expected += bytes({2}) + texts[i];
        else if (properties[i].type == "table")
            expected += bytes({0, 0, 0, 8, 1, 'h', 'S', 0, 0, 0, 1, 'v'});
        else if (properties[i].type == "octet")
            expected += bytes({int(i + 1)});
        else
            expected += bytes({0, 0, 0, 0, 0, 0, 0, 10});
    }
    EXPECT_EQ(hex(encoded), hex(expected));

    // The same octets are read back. The decoder takes the flags itself, so it must be given them
    // and must stop exactly at the end.
    AMQP::ByteBuffer buffer(encoded.data(), encoded.size());
    AMQP::InBuffer in(buffer);
    AMQP::MetaData decoded(in);
    EXPECT_EQ(in.position(), encoded.size());
    EXPECT_EQ(decoded.expiration(), "p8");
    EXPECT_EQ(decoded.timestamp(), 10u);
    EXPECT_EQ(decoded.priority(), 5);
    EXPECT_EQ(static_cast<const std::string &>(decoded.headers().get("h")), "v");
    EXPECT_EQ(decoded.clusterID(), "pe");
}

TEST(Wire, CuttingFrames)
{
    // "total" is the payload plus 8, for the seven header octets and the end octet. "error" is
    // null when construction should succeed; otherwise the three expected values before it are not
    // looked at.
    struct Case
    {
        const char *what;
        std::string octets;
        uint32_t maxFrame;
        bool header, complete;
        uint64_t total;
        const char *error;
    };
    // The limits follow from the 8 octets of framing: 0x0FF8 is 4088 and makes exactly 4096, one
    // more is refused. Without a maximum, 0xFFFFFFF9 + 8 would be 0x100000001, which 32 bits would
    // turn into 1.
    std::string header100 = bytes({1, 0, 1, 0, 0, 0, 100});
    const Case cases[] = {
        {"six octets: nothing read", bytes({1, 0, 1, 0, 0, 0}), 4096, false, false, 8, nullptr},
        {"seven octets of a 100-octet payload", header100, 4096, true, false, 108, nullptr},
        {"4088 is the largest payload within 4096", bytes({1, 0, 1, 0, 0, 0x0F, 0xF8}), 4096, true, false, 4096,
         nullptr},
        {"4089 exceeds 4096", bytes({1, 0, 1, 0, 0, 0x0F, 0xF9}), 4096, false, false, 0, "frame size exceeded"},
        {"no maximum accepts a large size", bytes({1, 0, 1, 0x10, 0, 0, 0}), 0, true, false, 0x10000008, nullptr},
        {"no maximum still refuses a size whose framing wraps", bytes({1, 0, 1, 0xFF, 0xFF, 0xFF, 0xF9}), 0, false,
         false, 0, "frame size exceeded"},
        {"wrong end octet", bytes({8, 0, 0, 0, 0, 0, 0, 0xCD}), 4096, false, false, 0, "invalid end of frame marker"},
        {"an incomplete frame's end is not checked", bytes({8, 0, 0, 0, 0, 0, 1, 0}), 4096, true, false, 9, nullptr},
    };
    for (const auto &c : cases)
    {
        AMQP::ByteBuffer buffer(c.octets.data(), c.octets.size());
        if (c.error)
        {
            try
            {
                AMQP::ReceivedFrame frame(buffer, c.maxFrame);
                // Non-fatal, so the remaining rows still run.
                ADD_FAILURE() << c.what << ": no exception";
            }
            catch (const AMQP::ProtocolException &exception)
            {
                EXPECT_STREQ(exception.what(), c.error) << c.what;
            }
            continue;
        }
        AMQP::ReceivedFrame frame(buffer, c.maxFrame);
        EXPECT_EQ(frame.header(), c.header) << c.what;
        EXPECT_EQ(frame.complete(), c.complete) << c.what;
        EXPECT_EQ(frame.totalSize(), c.total) << c.what;
    }
}

// A failed read must leave the position alone. After the failed four-octet read the first two
// octets are still there, and after the failed two-octet read the third is.
TEST(Wire, ReadersCheckTheRange)
{
    std::string octets = bytes({1, 2, 3});
    AMQP::ByteBuffer buffer(octets.data(), octets.size());
    AMQP::InBuffer in(buffer);
    try
    {
        in.nextUint32();
        FAIL() << "no exception";
    }
    catch (const AMQP::ProtocolException &exception)
    {
        EXPECT_STREQ(exception.what(), "frame out of range");
    }
    EXPECT_EQ(in.position(), 0u);
    EXPECT_EQ(in.nextUint16(), 0x0102);
    EXPECT_THROW(in.nextData(2), AMQP::ProtocolException);
    EXPECT_EQ(in.nextInt8(), 3);
}

// Protocol errors found in received frames reach the handler as connection errors with these texts.
TEST(Wire, DispatchErrorsBecomeConnectionErrors)
{
    struct Case
    {
        const char *what;
        std::string payload; // of a frame on channel 0
        int type;
        const char *error;
    };
    // Each row fails at a different depth: frame type, class, method, or arguments. In the last
    // one the two octets 9 and 'x' are used up by the reply code of connection.close, so nothing
    // is left for its reply text.
    const Case cases[] = {
        {"type 5", "", 5, "unrecognized frame type 5"},
        {"method class 30", bytes({0, 30, 0, 10}), 1, "unrecognized method frame class 30"},
        {"header class 50", bytes({0, 50, 0, 0}), 2, "unrecognized header frame class 50"},
        {"connection.secure is not taken", bytes({0, 10, 0, 20, 0, 0, 0, 0}), 1,
         "unimplemented frame type 1 class 10 method 20"},
        {"channel.flow from the broker", bytes({0, 20, 0, 20, 1}), 1, "unimplemented frame type 1 class 20 method 20"},
        {"exchange method 41 does not exist", bytes({0, 40, 0, 41}), 1, "unrecognized exchange frame method 41"},
        {"basic method 5", bytes({0, 60, 0, 5}), 1, "unrecognized basic frame method 5"},
        {"arguments past the octets", bytes({0, 10, 0, 60, 9, 'x'}), 1, "frame out of range"},
    };
    for (const auto &c : cases)
    {
        // A new broker for each row, so that its error list holds this row's error only and the
        // frame meets a connection that has just finished its handshake.
        AmqpTest::Broker broker;
        broker.handshake();
        std::string raw = bytes({c.type, 0, 0, 0, 0, 0, int(c.payload.size())}) + c.payload + bytes({0xCE});
        // The refused frame is not counted as consumed.
        EXPECT_EQ(broker.feed(raw), 0u) << c.what;
        ASSERT_EQ(broker.errors.size(), 1u) << c.what;
        EXPECT_EQ(broker.errors[0], c.error) << c.what;
    }
    AmqpTest::Broker broker;
    broker.handshake();
    // Type 4 is accepted without an error: all 8 octets are consumed and the heartbeat is counted.
    EXPECT_EQ(broker.feed(bytes({4, 0, 0, 0, 0, 0, 0, 0xCE})), 8u);
    EXPECT_EQ(broker.heartbeats, 1) << "type 4 is a heartbeat too";
}

TEST(Wire, PassthroughBufferCoalescesWrites)
{
    struct Handler : AMQP::ConnectionHandler
    {
        std::vector<size_t> calls;
        void onData(AMQP::Connection *, const char *, size_t size) override { calls.push_back(size); }
    };
    // A frame that writes itself in two pieces, the first always of 100 octets. It asks for no
    // separator, so the recorded sizes add up to totalSize() exactly.
    struct Frame : AMQP::Frame
    {
        size_t second;
        explicit Frame(size_t second) : second(second) {}
        uint32_t totalSize() const override { return static_cast<uint32_t>(100 + second); }
        void fill(AMQP::OutBuffer &buffer) const override
        {
            std::string data(100 + second, 'x');
            buffer.add(data.data(), 100);
            buffer.add(data.data() + 100, second);
        }
        bool needsSeparator() const override { return false; }
    };
    Handler large, small;
    {
        // The inner scope ends the buffer's life before the check, because its destructor hands
        // over whatever is still held. The 10000 octets reach the handler in one call, after the
        // 100 already held, so order is kept.
        AMQP::PassthroughBuffer buffer(nullptr, &large, Frame(10000));
    }
    EXPECT_EQ(large.calls, (std::vector<size_t>{100, 10000}));
    {
        // The first 100 octets go out when the 4000 do not fit behind them. Those 4000 are then
        // held, which is why only one call is seen inside the scope.
        AMQP::PassthroughBuffer buffer(nullptr, &small, Frame(4000));
        EXPECT_EQ(small.calls, (std::vector<size_t>{100})) << "the 4000 octets wait for the destructor";
    }
    EXPECT_EQ(small.calls, (std::vector<size_t>{100, 4000}));
}

TEST(Wire, CopiedBufferOwnsExactlyOneFrame)
{
    // Twelve octets are 7 of header, 4 of ids and the end octet. The synchronous mark belongs to
    // the frame's type and is kept by the copy: close-ok has it, basic.ack does not.
    AMQP::CopiedBuffer buffer(AMQP::ConnectionCloseOKFrame{});
    EXPECT_EQ(buffer.size(), 12u);
    EXPECT_TRUE(buffer.synchronous());
    AMQP::CopiedBuffer moved(std::move(buffer));
    EXPECT_EQ(buffer.size(), 0u);      // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(buffer.data(), nullptr); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(hex(std::string(moved.data(), moved.size())), "01 00 00 00 00 00 04 00 0A 00 33 CE");
    EXPECT_FALSE(AMQP::CopiedBuffer(AMQP::BasicAckFrame(1, 1, false)).synchronous());
}

// Gives the value alone, without the type octet that a table or array puts before it. An empty
// table is thus just its four-octet count.
std::string fill(const AMQP::Field &field)
{
    std::string out;
    struct Sink : AMQP::OutBuffer
    {
        std::string &out;
        explicit Sink(std::string &out) : out(out) {}
        void append(const void *data, size_t size) override { out.append(static_cast<const char *>(data), size); }
    } sink(out);
    field.fill(sink);
    return out;
}

TEST(Fields, ConversionsAndNeutralAnswers)
{
    // The first argument is the number of decimal places: 12345 / 10^2 = 123.45. Conversions that
    // do not suit a type, such as a decimal or a text to an integer, answer 0 instead of throwing.
    AMQP::DecimalField decimal(2, 12345);
    EXPECT_DOUBLE_EQ(static_cast<double>(decimal), 123.45);
    EXPECT_EQ(static_cast<int32_t>(decimal), 0);
    EXPECT_EQ(static_cast<int32_t>(AMQP::LongString("42")), 0);
    AMQP::Table table;
    const AMQP::Field &field = table;
    const AMQP::Array &asArray = field; // the conversion, not a downcast
    EXPECT_EQ(asArray.count(), 0u);
    EXPECT_EQ(static_cast<uint8_t>(AMQP::Long(0x1234)), 0x34) << "low-order bits";
    EXPECT_EQ(static_cast<int64_t>(AMQP::Octet(-3)), -3) << "sign extension";
    EXPECT_EQ(static_cast<int32_t>(AMQP::Double(-2.9)), -2) << "truncation towards zero";
    EXPECT_EQ(static_cast<uint8_t>(AMQP::Double(1e10)), 255) << "saturates instead of overflowing";
    EXPECT_TRUE(AMQP::Timestamp(1).isInteger());
    EXPECT_FALSE(AMQP::Float(1).isInteger());

    // A missing name yields a usable field, not an exception, so its emptiness looks like a real
    // empty value. Only contains() tells the two apart.
    const AMQP::Field &absent = table.get("nothing");
    EXPECT_EQ(absent.typeID(), 's');
    EXPECT_EQ(static_cast<const std::string &>(absent), "");
    EXPECT_EQ(static_cast<uint64_t>(absent), 0u);
    EXPECT_FALSE(table.contains("nothing"));

    // Arguments fill the bits from 0 upwards: 1 + 4 = 0x05. Position 8 lies outside the octet, so
    // reading it gives false and setting it changes nothing; setting bit 7 adds 0x80.
    AMQP::BooleanSet set(true, false, true);
    EXPECT_EQ(set.value(), 0x05);
    EXPECT_FALSE(set.get(8));
    set.set(8, true);
    set.set(7, true);
    EXPECT_EQ(set.value(), 0x85);

    AMQP::Array array;
    array.push_back(AMQP::Long(1));
    EXPECT_EQ(array.get(1).typeID(), 's');
    // Together with the element already there this makes 300, and from index 1 on each element
    // holds its own index. An index cut to eight bits would turn 299 into 43 and return the wrong
    // number.
    for (int32_t i = 1; i < 300; ++i)
        array.push_back(AMQP::Long(i));
    EXPECT_EQ(static_cast<int32_t>(array.get(299)), 299) << "an index past 255 reaches its own field";
    EXPECT_EQ(array.get(300).typeID(), 's');
    std::ostringstream printed;
    printed << AMQP::BooleanSet(true) << AMQP::UOctet('A') << decimal;
    EXPECT_EQ(printed.str(), "booleanset(1,0,0,0,0,0,0,0)numeric(A)decimal(123.45)");
}

TEST(Fields, TablesEncodeSortedAndDecodeBack)
{
    AMQP::Table table;
    table["zeta"] = "last";
    table["alpha"] = true;
    // The new value replaces the type too, so "alpha" is later encoded as 'l' with eight octets
    // and appears once among the keys.
    table.set("alpha", AMQP::ULongLong(7)); // replaces
    AMQP::Table nested;
    nested["n"] = AMQP::Float(1.5f);
    table["mid"] = nested;
    AMQP::Array array;
    array.push_back(AMQP::LongString("a"));
    array.push_back(AMQP::VoidField());
    table["list"] = array;
    EXPECT_EQ(table.keys(), (std::vector<std::string>{"alpha", "list", "mid", "zeta"}));

    std::string encoded = fill(table);
    EXPECT_EQ(encoded.size(), table.size());
    // The count 0x3E = 62 is the sum of the entries in key order: alpha 15, list 17, mid 16, zeta
    // 14. After the name comes 6C, the type 'l', then the first octets of the number 7.
    EXPECT_EQ(hex(encoded.substr(0, 16)), "00 00 00 3E 05 61 6C 70 68 61 6C 00 00 00 00 00");
    AMQP::ByteBuffer buffer(encoded.data(), encoded.size());
    AMQP::InBuffer in(buffer);
    AMQP::Table decoded(in);
    EXPECT_EQ(in.position(), encoded.size());
    std::ostringstream a, b;
    a << table;
    b << decoded;
    // The printed form covers names, types and nested values, so equal texts stand for equal
    // tables.
    EXPECT_EQ(a.str(), b.str());
    EXPECT_EQ(a.str(),
              "table(alpha:numeric(7),list:array(string(a),void()),mid:table(n:numeric(1.5)),zeta:string(last))");

    AMQP::Table copy = table;
    table["zeta"] = "changed";
    EXPECT_EQ(static_cast<const std::string &>(copy.get("zeta")), "last") << "copies are deep";
    EXPECT_EQ(hex(fill(AMQP::Table())), "00 00 00 00");
    EXPECT_EQ(hex(fill(AMQP::Array())), "00 00 00 00");
}

TEST(Fields, HostileTables)
{
    struct Case
    {
        const char *what;
        std::string octets;
        const char *error;   // null: decodes
        const char *printed; // what it decodes to
    };
    // Each level is a count of 127, the one-letter name "x" and the type of a nested table. The
    // 1400 octets cover that count at the outer levels, so it is the depth limit that has to stop
    // the recursion, not the range check.
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += bytes({0, 0, 0, 0x7F, 1, 'x', 'F'});
    // An unknown type has no known length, so nothing after it in that table can be located; what
    // was read before it is kept. In the second row FF FE is -2, and the entry behind it is found
    // only if 's' takes exactly two octets.
    const Case cases[] = {
        {"an unknown type drops its entry and keeps the first", bytes({0, 0, 0, 9, 1, 'a', 'B', 7, 1, 'b', 'x', 0, 0}),
         nullptr, "table(a:numeric(\a))"},
        {"s is the broker's signed 16-bit number",
         bytes({0, 0, 0, 12, 1, 'n', 's', 0xFF, 0xFE, 1, 'z', 'S', 0, 0, 0, 0}), nullptr,
         "table(n:numeric(-2),z:string())"},
        {"a count larger than the frame", bytes({0, 0, 1, 0, 1, 'a', 'B', 7}), "frame out of range", nullptr},
        {"nesting beyond any real table", deep, "field table nested too deeply", nullptr},
    };
    for (const auto &c : cases)
    {
        AMQP::ByteBuffer buffer(c.octets.data(), c.octets.size());
        AMQP::InBuffer in(buffer);
        try
        {
            AMQP::Table table(in);
            std::ostringstream printed;
            printed << table;
            EXPECT_EQ(c.error, nullptr) << c.what;
            if (c.printed)
            {
                EXPECT_EQ(printed.str(), c.printed) << c.what;
            }
        }
        catch (const AMQP::ProtocolException &exception)
        {
            // An exception in a row that should decode ends the test here, with its text in the
            // message, before the null pointer is used as a string.
            ASSERT_NE(c.error, nullptr) << c.what << ": " << exception.what();
            EXPECT_STREQ(exception.what(), c.error) << c.what;
        }
    }
}

TEST(Fields, ShortStringsLongerThan255OctetsStayWellFormed)
{
    std::string text(300, 'x');
    AMQP::ShortString field(text);
    // One length octet can announce at most 255, so the text is cut to that and size() is 256.
    // Writing 300 modulo 256 = 44 before the full text would make a reader lose its place.
    EXPECT_EQ(field.size(), 256u);
    EXPECT_EQ(fill(field).size(), 256u);
    // char may be signed, in which case 255 would read as -1 without the cast.
    EXPECT_EQ(uint8_t(fill(field)[0]), 255);
    AMQP::Table table;
    table.set("s", field);
    EXPECT_EQ(fill(table).size(), table.size());
}

std::string fixture(const char *name)
{
    // The file is opened in binary mode so that the octets arrive unchanged. A missing file
    // records a failure but does not stop the caller, which has to check the length itself.
    std::ifstream file(std::string(KESTROM_SOURCE_DIR "/tests/amqp/data/") + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// connection.start as a real broker sent it, captured once from the packaged server on loopback.
TEST(Wire, DecodesARealBrokersConnectionStart)
{
    std::string octets = fixture("connection-start.bin");
    ASSERT_GT(octets.size(), 100u);
    AMQP::ByteBuffer buffer(octets.data(), octets.size());
    AMQP::ReceivedFrame received(buffer, 4096);
    ASSERT_TRUE(received.complete());
    EXPECT_EQ(received.totalSize(), octets.size());
    EXPECT_EQ(received.nextUint16(), 10);
    EXPECT_EQ(received.nextUint16(), 10);
    // The frame class reads only the arguments, so the two ids must have been taken from the
    // reader first.
    AMQP::ConnectionStartFrame start(received);
    EXPECT_EQ(received.position(), octets.size() - 1);
    EXPECT_EQ(start.versionMajor(), 0);
    EXPECT_EQ(start.versionMinor(), 9);
    EXPECT_NE(start.mechanisms().find("PLAIN"), std::string::npos);
    EXPECT_EQ(start.locales(), "en_US");
    const AMQP::Table &properties = start.properties();
    EXPECT_EQ(static_cast<const std::string &>(properties.get("product")), "RabbitMQ");
    EXPECT_TRUE(properties.get("version").isString());
    const AMQP::Table &capabilities = properties.get("capabilities");
    for (const char *name : {"publisher_confirms", "basic.nack", "consumer_cancel_notify", "connection.blocked"})
    {
        // A missing capability comes back as a neutral field of another type. The pointer cast
        // then gives null, which fails the check below instead of throwing. A decoded boolean is a
        // set whose bit 0 is the value.
        auto *flag = dynamic_cast<const AMQP::BooleanSet *>(&capabilities.get(name));
        ASSERT_NE(flag, nullptr) << name;
        EXPECT_TRUE(flag->get(0)) << name;
    }

    // and the connection answers it with start-ok
    AmqpTest::Broker broker;
    // The connection has already sent its eight-octet protocol header. It is removed so that the
    // next thing found in the output is the method frame 10, 11.
    broker.sent.erase(0, 8);
    EXPECT_EQ(broker.feed(octets), octets.size());
    EXPECT_EQ(static_cast<const std::string &>(broker.serverProperties.get("product")), "RabbitMQ");
    broker.expect(10, 11);
    EXPECT_TRUE(broker.errors.empty());
}

} // namespace

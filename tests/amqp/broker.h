#pragma once
// An in-memory broker for the tests: it feeds octets to a Connection and reads what the connection
// sends through its ConnectionHandler, one frame at a time.
#include "amqp/bytebuffer.h"
#include "amqp/channel.h"
#include "amqp/connection.h"
#include "amqp/connectionhandler.h"
#include "amqp/copiedbuffer.h"
#include "amqp/receivedframe.h"
#include "amqp/table.h"
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace AmqpTest
{

inline std::string encode(const AMQP::Frame &frame)
{
    AMQP::CopiedBuffer buffer(frame);
    return std::string(buffer.data(), buffer.size());
}

inline std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : bytes)
    {
        if (!result.empty()) result += ' ';
        result += digits[c >> 4];
        result += digits[c & 15];
    }
    return result;
}

/// One frame the client sent.
struct Sent
{
    uint8_t type = 0;
    uint16_t channel = 0;
    std::string raw;     // the whole frame, header and end octet included
    std::string payload; // what lies between header and end octet

    uint16_t classID() const { return static_cast<uint16_t>(uint8_t(payload[0]) << 8 | uint8_t(payload[1])); }
    uint16_t methodID() const { return static_cast<uint16_t>(uint8_t(payload[2]) << 8 | uint8_t(payload[3])); }
    bool is(uint16_t klass, uint16_t method) const
    {
        return type == 1 && payload.size() >= 4 && classID() == klass && methodID() == method;
    }
    /// Decodes the frame with the library's frame class T (a method frame).
    template <typename T> T as() const
    {
        AMQP::ByteBuffer buffer(raw.data(), raw.size());
        AMQP::ReceivedFrame frame(buffer, 0);
        frame.nextUint16();
        if (type == 1) frame.nextUint16();
        return T(frame);
    }
};

class Broker : public AMQP::ConnectionHandler
{
public:
    std::string sent;
    std::vector<std::string> errors;
    std::vector<std::string> blocked;
    int ready = 0, closed = 0, heartbeats = 0, unblocked = 0;
    AMQP::Table serverProperties;
    uint16_t heartbeatAnswer = 0;
    std::function<void(AMQP::Table &)> onPropertiesHook;
    std::function<void()> onReadyHook;
    std::function<void(const char *)> onErrorHook;
    std::vector<size_t> dataCalls; // size of every onData call
    // last, so that everything it reports to already exists
    std::unique_ptr<AMQP::Connection> connection;

    Broker() { connection = std::make_unique<AMQP::Connection>(this, AMQP::Login("guest", "secret"), "/"); }

    void onProperties(AMQP::Connection *, const AMQP::Table &server, AMQP::Table &client) override
    {
        serverProperties = server;
        if (onPropertiesHook) onPropertiesHook(client);
    }
    uint16_t onNegotiate(AMQP::Connection *, uint16_t) override { return heartbeatAnswer; }
    void onData(AMQP::Connection *, const char *data, size_t size) override
    {
        sent.append(data, size);
        dataCalls.push_back(size);
    }
    void onHeartbeat(AMQP::Connection *) override { ++heartbeats; }
    void onError(AMQP::Connection *, const char *message) override
    {
        errors.emplace_back(message);
        if (onErrorHook) onErrorHook(message);
    }
    void onReady(AMQP::Connection *) override
    {
        ++ready;
        if (onReadyHook) onReadyHook();
    }
    void onClosed(AMQP::Connection *) override { ++closed; }
    void onBlocked(AMQP::Connection *, const char *reason) override { blocked.emplace_back(reason); }
    void onUnblocked(AMQP::Connection *) override { ++unblocked; }

    /// Hands octets to the connection (which may be destroyed meanwhile); answers what it consumed.
    uint64_t feed(const std::string &bytes)
    {
        // the octets must outlive the call even if a callback destroys this broker's connection
        std::string copy = bytes;
        return connection->parse(AMQP::ByteBuffer(copy.data(), copy.size()));
    }
    uint64_t feed(const AMQP::Frame &frame) { return feed(encode(frame)); }

    /// The next frame the client sent; fails the test when there is none.
    Sent next()
    {
        Sent frame;
        if (sent.size() < 8)
        {
            ADD_FAILURE() << "the client sent no further frame";
            return frame;
        }
        frame.type = static_cast<uint8_t>(sent[0]);
        frame.channel = static_cast<uint16_t>(uint8_t(sent[1]) << 8 | uint8_t(sent[2]));
        uint32_t size = uint32_t(uint8_t(sent[3])) << 24 | uint32_t(uint8_t(sent[4])) << 16 |
                        uint32_t(uint8_t(sent[5])) << 8 | uint8_t(sent[6]);
        if (sent.size() < size + 8ull)
        {
            ADD_FAILURE() << "the client sent a partial frame";
            return frame;
        }
        EXPECT_EQ(uint8_t(sent[size + 7]), 0xCE) << "frame-end octet";
        frame.raw = sent.substr(0, size + 8);
        frame.payload = sent.substr(7, size);
        sent.erase(0, size + 8);
        return frame;
    }
    /// Takes the next frame and checks that it is the given method.
    Sent expect(uint16_t klass, uint16_t method, uint16_t channel = 0)
    {
        Sent frame = next();
        EXPECT_TRUE(frame.is(klass, method))
            << "expected " << klass << "." << method << ", got type " << int(frame.type) << ": " << hex(frame.raw);
        EXPECT_EQ(frame.channel, channel);
        return frame;
    }

    /// Opens a channel and answers its channel.open.
    std::unique_ptr<AMQP::Channel> openChannel();

    /// Runs the opening handshake up to connection.open-ok.
    void handshake(uint16_t channelMax = 0, uint32_t frameMax = 131072, uint16_t heartbeat = 0);
};

} // namespace AmqpTest

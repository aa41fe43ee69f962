/*
 * Plays the broker's half of opening a connection and a channel, taking each client reply off the
 * sent buffer before the next step. Earlier frames must therefore have been read first.
 */
#include "broker.h"
#include "amqp/channelopenokframe.h"
#include "amqp/connectionopenokframe.h"
#include "amqp/connectionstartframe.h"
#include "amqp/connectiontuneframe.h"

namespace AmqpTest
{

void Broker::handshake(uint16_t channelMax, uint32_t frameMax, uint16_t heartbeat)
{
    ASSERT_GE(sent.size(), 8u);
    // The explicit length is needed because the text contains zero octets.
    EXPECT_EQ(sent.substr(0, 8), std::string("AMQP\0\0\x09\x01", 8));
    sent.erase(0, 8);
    AMQP::Table properties;
    properties["product"] = "scripted broker";
    feed(AMQP::ConnectionStartFrame(0, 9, properties, "PLAIN AMQPLAIN", "en_US"));
    expect(10, 11);
    feed(AMQP::ConnectionTuneFrame(channelMax, frameMax, heartbeat));
    // One tune frame draws two replies, tune-ok and then open.
    expect(10, 31);
    expect(10, 40);
    feed(AMQP::ConnectionOpenOKFrame());
}

std::unique_ptr<AMQP::Channel> Broker::openChannel()
{
    auto channel = std::make_unique<AMQP::Channel>(connection.get());
    expect(20, 10, channel->id());
    feed(AMQP::ChannelOpenOKFrame(channel->id()));
    return channel;
}

} // namespace AmqpTest

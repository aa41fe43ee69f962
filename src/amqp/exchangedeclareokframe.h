#pragma once
#include "amqp/channelimpl.h"
#include "amqp/exchangeframe.h"

namespace AMQP
{

/// Exchange method 11, received from the broker.
class ExchangeDeclareOKFrame : public ExchangeFrame
{

public:
    explicit ExchangeDeclareOKFrame(uint16_t channel) : ExchangeFrame(channel, static_cast<uint32_t>(0)) {}
    explicit ExchangeDeclareOKFrame(ReceivedFrame &frame) : ExchangeFrame(frame) {}

    uint16_t methodID() const override { return 11; }
    void fill(OutBuffer &buffer) const override { ExchangeFrame::fill(buffer); }
    bool process(ConnectionImpl *connection) override { return ChannelImpl::answer(connection, _channel); }
};

} // namespace AMQP

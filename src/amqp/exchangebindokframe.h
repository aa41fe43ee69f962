#pragma once
#include "amqp/channelimpl.h"
#include "amqp/exchangeframe.h"

namespace AMQP
{

/// Exchange method 31, received from the broker.
class ExchangeBindOKFrame : public ExchangeFrame
{

public:
    explicit ExchangeBindOKFrame(uint16_t channel) : ExchangeFrame(channel, static_cast<uint32_t>(0)) {}
    explicit ExchangeBindOKFrame(ReceivedFrame &frame) : ExchangeFrame(frame) {}

    uint16_t methodID() const override { return 31; }
    void fill(OutBuffer &buffer) const override { ExchangeFrame::fill(buffer); }
    bool process(ConnectionImpl *connection) override { return ChannelImpl::answer(connection, _channel); }
};

} // namespace AMQP

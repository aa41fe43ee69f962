#pragma once
#include "amqp/channelimpl.h"
#include "amqp/exchangeframe.h"

namespace AMQP
{

/// Exchange method 51, received from the broker.
class ExchangeUnbindOKFrame : public ExchangeFrame
{

public:
    explicit ExchangeUnbindOKFrame(uint16_t channel) : ExchangeFrame(channel, static_cast<uint32_t>(0)) {}
    explicit ExchangeUnbindOKFrame(ReceivedFrame &frame) : ExchangeFrame(frame) {}

    uint16_t methodID() const override { return 51; }
    void fill(OutBuffer &buffer) const override { ExchangeFrame::fill(buffer); }
    bool process(ConnectionImpl *connection) override { return ChannelImpl::answer(connection, _channel); }
};

} // namespace AMQP

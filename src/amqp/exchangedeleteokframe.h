#pragma once
#include "amqp/channelimpl.h"
#include "amqp/exchangeframe.h"

namespace AMQP
{

/// Exchange method 21, received from the broker.
class ExchangeDeleteOKFrame : public ExchangeFrame
{

public:
    explicit ExchangeDeleteOKFrame(uint16_t channel) : ExchangeFrame(channel, static_cast<uint32_t>(0)) {}
    explicit ExchangeDeleteOKFrame(ReceivedFrame &frame) : ExchangeFrame(frame) {}

    uint16_t methodID() const override { return 21; }
    void fill(OutBuffer &buffer) const override { ExchangeFrame::fill(buffer); }
    bool process(ConnectionImpl *connection) override { return ChannelImpl::answer(connection, _channel); }
};

} // namespace AMQP

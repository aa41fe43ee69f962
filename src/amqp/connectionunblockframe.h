#pragma once
#include "amqp/connectionframe.h"

namespace AMQP
{

/// Connection method 61, received from the broker.
class ConnectionUnblockFrame : public ConnectionFrame
{

public:
    ConnectionUnblockFrame() : ConnectionFrame(static_cast<uint32_t>(0)) {}
    explicit ConnectionUnblockFrame(ReceivedFrame &frame) : ConnectionFrame(frame) {}

    uint16_t methodID() const override { return 61; }
    void fill(OutBuffer &buffer) const override { ConnectionFrame::fill(buffer); }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP

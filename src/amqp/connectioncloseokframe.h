/*
 * Carries the answer to connection.close, in either direction, as a bare method header.
 */
#pragma once
#include "amqp/connectionframe.h"

namespace AMQP
{

/// Connection method 51, sent and received.
class ConnectionCloseOKFrame : public ConnectionFrame
{

public:
    // There are no fields, so the size is 0; the base class puts the frame on channel 0.
    ConnectionCloseOKFrame() : ConnectionFrame(static_cast<uint32_t>(0)) {}
    explicit ConnectionCloseOKFrame(ReceivedFrame &frame) : ConnectionFrame(frame) {}

    uint16_t methodID() const override { return 51; }
    void fill(OutBuffer &buffer) const override { ConnectionFrame::fill(buffer); }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP

#pragma once
#include "amqp/connectionframe.h"
#include "amqp/stringfield.h"

namespace AMQP
{

/// Connection method 41, received from the broker.
class ConnectionOpenOKFrame : public ConnectionFrame
{
    ShortString _reserved1;

public:
    ConnectionOpenOKFrame() : ConnectionFrame(static_cast<uint32_t>(1)), _reserved1("") {}
    explicit ConnectionOpenOKFrame(ReceivedFrame &frame) : ConnectionFrame(frame), _reserved1(frame) {}

    uint16_t methodID() const override { return 41; }
    void fill(OutBuffer &buffer) const override
    {
        ConnectionFrame::fill(buffer);
        _reserved1.fill(buffer);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP

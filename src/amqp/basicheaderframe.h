#pragma once
#include "amqp/envelope.h"
#include "amqp/headerframe.h"
#include "amqp/metadata.h"

namespace AMQP
{

/// The content header of a basic message: weight, body size and the properties.
class BasicHeaderFrame : public HeaderFrame
{
    uint16_t _weight = 0;
    uint64_t _bodySize;
    MetaData _metadata;

public:
    BasicHeaderFrame(uint16_t channel, const MetaData &metadata, uint64_t bodySize)
        : HeaderFrame(channel, metadata.size() + 10), _bodySize(bodySize), _metadata(metadata)
    {
    }
    BasicHeaderFrame(uint16_t channel, const Envelope &envelope)
        : BasicHeaderFrame(channel, envelope, envelope.bodySize())
    {
    }
    explicit BasicHeaderFrame(ReceivedFrame &frame)
        : HeaderFrame(frame), _weight(frame.nextUint16()), _bodySize(frame.nextUint64()), _metadata(frame)
    {
    }

    uint16_t classID() const override { return 60; }
    uint64_t bodySize() const { return _bodySize; }
    const MetaData &metaData() const { return _metadata; }
    void fill(OutBuffer &buffer) const override
    {
        HeaderFrame::fill(buffer);
        buffer.add(_weight);
        buffer.add(_bodySize);
        _metadata.fill(buffer);
    }
    bool process(ConnectionImpl *connection) override;
};

} // namespace AMQP

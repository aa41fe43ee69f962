#pragma once
#include "amqp/basicframe.h"
#include "amqp/booleanset.h"

namespace AMQP
{

/// Basic method 10, sent by this client.
class BasicQosFrame : public BasicFrame
{
    int32_t _prefetchSize;
    int16_t _prefetchCount;
    BooleanSet _bits;

public:
    BasicQosFrame(uint16_t channel, int32_t prefetchSize, int16_t prefetchCount, bool global)
        : BasicFrame(channel, static_cast<uint32_t>(4 + 2 + 1)), _prefetchSize(prefetchSize),
          _prefetchCount(prefetchCount), _bits(global)
    {
    }
    explicit BasicQosFrame(ReceivedFrame &frame)
        : BasicFrame(frame), _prefetchSize(frame.nextInt32()), _prefetchCount(frame.nextInt16()), _bits(frame)
    {
    }

    uint16_t methodID() const override { return 10; }
    int32_t prefetchSize() const { return _prefetchSize; }
    int16_t prefetchCount() const { return _prefetchCount; }
    bool global() const { return _bits.get(0); }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        buffer.add(_prefetchSize);
        buffer.add(_prefetchCount);
        _bits.fill(buffer);
    }
};

} // namespace AMQP

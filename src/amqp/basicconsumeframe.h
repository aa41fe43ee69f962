#pragma once
#include "amqp/basicframe.h"
#include "amqp/booleanset.h"
#include "amqp/stringfield.h"
#include "amqp/table.h"
#include <algorithm>
#include <string_view>

namespace AMQP
{

/// Basic method 20, sent by this client.
class BasicConsumeFrame : public BasicFrame
{
    uint16_t _reserved1;
    ShortString _queueName;
    ShortString _consumerTag;
    BooleanSet _bits;
    Table _arguments;

public:
    BasicConsumeFrame(uint16_t channel, std::string_view queueName, std::string_view consumerTag, bool noLocal,
                      bool noAck, bool exclusive, bool noWait, const Table &arguments)
        : BasicFrame(channel,
                     static_cast<uint32_t>(2 + std::min<size_t>(queueName.size(), 255) + 1 +
                                           std::min<size_t>(consumerTag.size(), 255) + 1 + 1 + arguments.size())),
          _reserved1(0), _queueName(queueName), _consumerTag(consumerTag), _bits(noLocal, noAck, exclusive, noWait),
          _arguments(arguments)
    {
    }
    explicit BasicConsumeFrame(ReceivedFrame &frame)
        : BasicFrame(frame), _reserved1(frame.nextUint16()), _queueName(frame), _consumerTag(frame), _bits(frame),
          _arguments(frame)
    {
    }

    uint16_t methodID() const override { return 20; }
    bool synchronous() const override { return !noWait(); }
    const std::string &queueName() const { return _queueName.value(); }
    const std::string &consumerTag() const { return _consumerTag.value(); }
    bool noLocal() const { return _bits.get(0); }
    bool noAck() const { return _bits.get(1); }
    bool exclusive() const { return _bits.get(2); }
    bool noWait() const { return _bits.get(3); }
    const Table &arguments() const { return _arguments; }
    void fill(OutBuffer &buffer) const override
    {
        BasicFrame::fill(buffer);
        buffer.add(_reserved1);
        _queueName.fill(buffer);
        _consumerTag.fill(buffer);
        _bits.fill(buffer);
        _arguments.fill(buffer);
    }
};

} // namespace AMQP

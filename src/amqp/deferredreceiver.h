#pragma once
#include "amqp/deferred.h"
#include "amqp/message.h"
#include "amqp/stackptr.h"

namespace AMQP
{

class BasicHeaderFrame;
class BodyFrame;
class ChannelImpl;

/**
 * Assembles one incoming message from its content header and body frames. A receiver without a message
 * callback builds no Message and copies nothing. A body larger than the connection allows, one that cannot
 * be allocated or body frames beyond the announced size fail the channel.
 */
class DeferredReceiver : public Deferred
{
protected:
    uint64_t _bodySize = 0;
    ChannelImpl *_channel;
    std::function<void(const std::string &exchange, const std::string &routingkey)> _beginCallback;
    std::function<void(uint64_t bodySize)> _sizeCallback;
    std::function<void(const MetaData &)> _headersCallback;
    std::function<void(const char *data, size_t size)> _dataCallback;
    stack_ptr<Message> _message;

    void fail(const char *message);

public:
    DeferredReceiver(ChannelImpl *channel, bool failed) : Deferred(failed), _channel(channel) {}

    virtual void initialize(const std::string &exchange, const std::string &routingkey);
    virtual std::shared_ptr<DeferredReceiver> lock() = 0;
    virtual void complete() = 0;

    void process(BasicHeaderFrame &frame);
    void process(BodyFrame &frame);
};

} // namespace AMQP

/// The installers every receiver has, answering the subclass.
// The type name cannot take parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define AMQP_RECEIVER_INSTALLERS(Class)                                                                                \
    AMQP_DEFERRED_INSTALLERS(Class)                                                                                    \
    Class &onBegin(const std::function<void(const std::string &, const std::string &)> &callback)                      \
    {                                                                                                                  \
        _beginCallback = callback;                                                                                     \
        return *this;                                                                                                  \
    }                                                                                                                  \
    Class &onSize(const std::function<void(uint64_t)> &callback)                                                       \
    {                                                                                                                  \
        _sizeCallback = callback;                                                                                      \
        return *this;                                                                                                  \
    }                                                                                                                  \
    Class &onHeaders(const std::function<void(const MetaData &)> &callback)                                            \
    {                                                                                                                  \
        _headersCallback = callback;                                                                                   \
        return *this;                                                                                                  \
    }                                                                                                                  \
    Class &onData(const std::function<void(const char *, size_t)> &callback)                                           \
    {                                                                                                                  \
        _dataCallback = callback;                                                                                      \
        return *this;                                                                                                  \
    }
// NOLINTEND(bugprone-macro-parentheses)

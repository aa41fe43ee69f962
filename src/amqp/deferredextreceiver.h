#pragma once
#include "amqp/deferredreceiver.h"

namespace AMQP
{

/// A receiver of messages that carry a delivery tag: consumed and fetched ones.
class DeferredExtReceiver : public DeferredReceiver
{
protected:
    uint64_t _deliveryTag = 0;
    bool _redelivered = false;
    std::function<void(const Message &, uint64_t deliveryTag, bool redelivered)> _messageCallback;
    std::function<void(uint64_t deliveryTag, bool redelivered)> _completeCallback;

public:
    using DeferredReceiver::DeferredReceiver;
    void initialize(const std::string &exchange, const std::string &routingkey) override;
    void complete() override;
};

} // namespace AMQP

// The type name cannot take parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define AMQP_EXT_RECEIVER_INSTALLERS(Class)                                                                            \
    AMQP_RECEIVER_INSTALLERS(Class)                                                                                    \
    /** The message is valid only during the callback. */                                                              \
    Class &onMessage(const std::function<void(const Message &, uint64_t, bool)> &callback)                             \
    {                                                                                                                  \
        _messageCallback = callback;                                                                                   \
        return *this;                                                                                                  \
    }                                                                                                                  \
    Class &onComplete(const std::function<void(uint64_t, bool)> &callback)                                             \
    {                                                                                                                  \
        _completeCallback = callback;                                                                                  \
        return *this;                                                                                                  \
    }
// NOLINTEND(bugprone-macro-parentheses)

#pragma once
#include "amqp/deferredreceiver.h"

namespace AMQP
{

class BasicReturnFrame;

/// Messages that the broker returned (basic.return) on the channel.
class DeferredRecall : public DeferredReceiver, public std::enable_shared_from_this<DeferredRecall>
{
    int16_t _code = 0;
    std::string _description;
    std::function<void(const Message &, int16_t replyCode, const std::string &replyText)> _bouncedCallback;
    std::function<void(int16_t replyCode, const std::string &replyText)> _returnedCallback;
    std::function<void()> _completeCallback;

public:
    explicit DeferredRecall(ChannelImpl *channel) : DeferredReceiver(channel, false) {}
    std::shared_ptr<DeferredReceiver> lock() override { return shared_from_this(); }
    void process(BasicReturnFrame &frame);
    void complete() override;

    AMQP_RECEIVER_INSTALLERS(DeferredRecall)
    DeferredRecall &onReturned(const std::function<void(int16_t, const std::string &)> &callback)
    {
        _returnedCallback = callback;
        return *this;
    }
    /// The message is valid only during the callback.
    DeferredRecall &onBounced(const std::function<void(const Message &, int16_t, const std::string &)> &callback)
    {
        _bouncedCallback = callback;
        return *this;
    }
    DeferredRecall &onComplete(const std::function<void()> &callback)
    {
        _completeCallback = callback;
        return *this;
    }
};

} // namespace AMQP

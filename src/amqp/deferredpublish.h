#pragma once
#include "amqp/deferred.h"

namespace AMQP
{

/**
 * The outcome of one published message: ack, or nack followed by lost, or lost followed by the error
 * when the channel failed first. A message that could not be sent at all is failed from the start: its
 * lost and error callbacks run as soon as they are installed.
 */
class DeferredPublish : public Deferred
{
    std::function<void()> _ackCallback;
    std::function<void()> _nackCallback;
    std::function<void()> _lostCallback;

public:
    using Deferred::Deferred;
    AMQP_DEFERRED_INSTALLERS(DeferredPublish)
    DeferredPublish &onAck(const std::function<void()> &callback)
    {
        _ackCallback = callback;
        return *this;
    }
    DeferredPublish &onNack(const std::function<void()> &callback)
    {
        _nackCallback = callback;
        return *this;
    }
    DeferredPublish &onLost(const std::function<void()> &callback)
    {
        _lostCallback = callback;
        if (_failed && _lostCallback) _lostCallback();
        return *this;
    }

    void reportAck() const
    {
        if (_ackCallback) _ackCallback();
    }
    /// The nack callback, then the lost callback; false when the object it runs for was destroyed.
    template <typename Check> void reportNack(Check &&alive) const
    {
        if (_nackCallback) _nackCallback();
        if (alive() && _lostCallback) _lostCallback();
    }
    template <typename Check> void reportFailed(const char *message, Check &&alive)
    {
        _failed = true;
        if (_lostCallback) _lostCallback();
        if (alive() && _errorCallback) _errorCallback(message);
    }
};

} // namespace AMQP

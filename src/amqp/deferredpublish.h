#pragma once
#include "amqp/deferred.h"

#include <cstdint>
#include <string>

namespace AMQP
{

/**
 * The outcome of one published message: ack, or nack followed by lost, or lost followed by the error
 * when the channel failed first. A message that could not be sent at all is failed from the start: its
 * lost and error callbacks run as soon as they are installed. A mandatory message that the broker
 * returned (it could route it to no queue) and then confirmed ends in the returned callback instead of
 * the ack, when one is installed.
 */
class DeferredPublish : public Deferred
{
    std::function<void()> _ackCallback;
    std::function<void()> _nackCallback;
    std::function<void()> _lostCallback;
    std::function<void(int16_t replyCode, const std::string &replyText)> _returnedCallback;
    bool _returned = false;
    int16_t _replyCode = 0;
    std::string _replyText;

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

    /// Without it, a returned message still ends in the ack: the broker's confirm is all it waits for.
    DeferredPublish &onReturned(const std::function<void(int16_t, const std::string &)> &callback)
    {
        _returnedCallback = callback;
        return *this;
    }
    bool returnable() const { return static_cast<bool>(_returnedCallback); }

    /// The broker returned the message; its confirm comes next, and is the end of it.
    void reportReturned(int16_t code, const std::string &text)
    {
        _returned = true;
        _replyCode = code;
        _replyText = text;
    }
    bool returned() const { return _returned; }
    void reportAck() const
    {
        if (_returned && _returnedCallback)
            _returnedCallback(_replyCode, _replyText);
        else if (_ackCallback)
            _ackCallback();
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

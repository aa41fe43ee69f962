#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace AMQP
{

/**
 * The result of a channel operation that waits for the broker. The channel owns it (through shared
 * pointers) and answers it in the order the requests were sent; the application gets a reference and
 * installs callbacks. Every callback may destroy the channel.
 */
class Deferred
{
protected:
    std::function<void()> _finalizeCallback;
    std::function<void()> _successCallback;
    std::function<void(const char *)> _errorCallback;
    std::shared_ptr<Deferred> _next;
    bool _failed;

public:
    explicit Deferred(bool failed = false) : _failed(failed) {}
    Deferred(const Deferred &) = delete;
    Deferred &operator=(const Deferred &) = delete;

    virtual const std::shared_ptr<Deferred> &reportSuccess() const
    {
        if (_successCallback) _successCallback();
        return _next;
    }
    virtual const std::shared_ptr<Deferred> &reportSuccess(const std::string &name, uint32_t messageCount,
                                                           uint32_t consumerCount) const
    {
        (void)name, (void)messageCount, (void)consumerCount;
        return reportSuccess();
    }
    virtual const std::shared_ptr<Deferred> &reportSuccess(uint32_t messageCount) const
    {
        (void)messageCount;
        return reportSuccess();
    }
    virtual const std::shared_ptr<Deferred> &reportSuccess(uint32_t messageCount, uint64_t deliveryTag,
                                                           bool redelivered)
    {
        (void)messageCount, (void)deliveryTag, (void)redelivered;
        return reportSuccess();
    }
    virtual const std::shared_ptr<Deferred> &reportSuccess(const std::string &consumerTag)
    {
        (void)consumerTag;
        return reportSuccess();
    }
    virtual ~Deferred()
    {
        if (_finalizeCallback) _finalizeCallback();
    }

    const std::shared_ptr<Deferred> &reportError(const char *message)
    {
        _failed = true;
        if (_errorCallback) _errorCallback(message);
        return _next;
    }
    void add(const std::shared_ptr<Deferred> &next) { _next = next; }
    const std::shared_ptr<Deferred> &next() const { return _next; }
    void unchain() { _next = nullptr; }

    Deferred &onSuccess(const std::function<void()> &callback)
    {
        _successCallback = callback;
        return *this;
    }
    /// On a result that failed from the start the callback runs at once with "Frame could not be sent".
    Deferred &onError(const std::function<void(const char *)> &callback)
    {
        _errorCallback = callback;
        if (_failed && _errorCallback) _errorCallback("Frame could not be sent");
        return *this;
    }
    /// Runs when the result is destroyed, answered or not.
    Deferred &onFinalize(const std::function<void()> &callback)
    {
        _finalizeCallback = callback;
        return *this;
    }
    operator bool() const { return !_failed; }
};

} // namespace AMQP

/// The installers of Deferred, answering the subclass so that calls chain on it.
// The type name cannot take parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define AMQP_DEFERRED_INSTALLERS(Class)                                                                                \
    Class &onSuccess(const std::function<void()> &callback)                                                            \
    {                                                                                                                  \
        Deferred::onSuccess(callback);                                                                                 \
        return *this;                                                                                                  \
    }                                                                                                                  \
    Class &onError(const std::function<void(const char *)> &callback)                                                  \
    {                                                                                                                  \
        Deferred::onError(callback);                                                                                   \
        return *this;                                                                                                  \
    }                                                                                                                  \
    Class &onFinalize(const std::function<void()> &callback)                                                           \
    {                                                                                                                  \
        Deferred::onFinalize(callback);                                                                                \
        return *this;                                                                                                  \
    }
// NOLINTEND(bugprone-macro-parentheses)

#pragma once
#include <string>

namespace Storage
{

/**
 * Who asked the message store for a body. The worker's message-store client
 * calls exactly one operation per fetch, on the worker's loop. Never deleted
 * through this interface.
 */
class FetchHandler
{
public:
    /// The stored data, handed over to the receiver.
    virtual void onFetched(std::string &&data) = 0;
    /// The store did not answer in time; try again after `seconds`.
    virtual void onReschedule(long seconds) = 0;
    /// The body is not available; `message` says why.
    virtual void onError(const char *message) = 0;

protected:
    ~FetchHandler() = default;
};

} // namespace Storage

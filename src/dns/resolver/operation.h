#pragma once

namespace DNS
{

class Handler;
class Query;

/**
 * The handle of one running lookup. After the final callback of a search lookup
 * the handle is gone: users forget it once their handler has been called.
 */
class Operation
{
public:
    explicit Operation(Handler *handler) : _handler(handler) {}
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;
    virtual ~Operation() = default;

    /// The query the operation sends or last sent.
    virtual const Query &query() const = 0;
    /// Ends a lookup that has not reported yet: the handler gets onCancelled and nothing else.
    virtual void cancel() = 0;

protected:
    // The core frees the handlers that it made itself of lookups it drops uncalled.
    friend class Core;

    /// Null once the final callback has been made or started.
    Handler *_handler;
};

} // namespace DNS

#pragma once

namespace DNS
{

class Operation;
class Response;

/**
 * The callbacks of one lookup. Every lookup reports through exactly one of
 * onReceived, onTimeout and onCancelled; the defaults turn those into onResolved
 * or onFailure. A callback may destroy the context that made the lookup.
 */
class Handler
{
public:
    virtual void onResolved(const Operation *operation, const Response &response);
    virtual void onFailure(const Operation *operation, int rcode);
    /// Default: onFailure(operation, 2).
    virtual void onTimeout(const Operation *operation);
    /// Default: a non-zero code to onFailure(code), a truncated answer to onFailure(2), else onResolved.
    virtual void onReceived(const Operation *operation, const Response &response);
    virtual void onCancelled(const Operation *operation);
};

/**
 * A handler on the heap that deletes itself in its one callback. A core that goes
 * while such a lookup is still in flight never calls it, so the core frees it.
 */
class SelfOwned : public Handler
{
public:
    virtual ~SelfOwned() = default;
};

} // namespace DNS

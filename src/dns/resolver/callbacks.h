#pragma once
#include "dns/resolver/handler.h"

#include <functional>

namespace DNS
{

/**
 * A handler made of two function objects, created on the heap by the context; it
 * deletes itself after the one call that reaches it. A cancelled lookup calls
 * neither function.
 */
class Callbacks : public SelfOwned
{
public:
    using Success = std::function<void(const Operation *, const Response &)>;
    using Failure = std::function<void(const Operation *, int)>;

    Callbacks(Success success, Failure failure) : _success(std::move(success)), _failure(std::move(failure)) {}
    virtual ~Callbacks() = default;

    void onResolved(const Operation *operation, const Response &response) override;
    void onFailure(const Operation *operation, int rcode) override;
    void onCancelled(const Operation *operation) override;

private:
    Success _success;
    Failure _failure;
};

} // namespace DNS

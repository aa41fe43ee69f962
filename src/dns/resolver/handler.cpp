/*
 * Turns the raw outcome of a lookup into onResolved or onFailure, and has Callbacks objects delete
 * themselves once they have reported.
 */
#include "dns/resolver/handler.h"

#include "dns/resolver/callbacks.h"
#include "dns/resolver/message.h"

#include <memory>

namespace DNS
{

void Handler::onResolved(const Operation *, const Response &) {}

void Handler::onFailure(const Operation *, int) {}

void Handler::onTimeout(const Operation *operation)
{
    onFailure(operation, 2);
}

void Handler::onReceived(const Operation *operation, const Response &response)
{
    int code = response.rcode();
    // The code is tested first, so a truncated error keeps its own code.
    if (code != 0) return onFailure(operation, code);
    if (response.truncated()) return onFailure(operation, 2);
    onResolved(operation, response);
}

void Handler::onCancelled(const Operation *) {}

void Callbacks::onResolved(const Operation *operation, const Response &response)
{
    // Taking ownership before the call frees the object even when the callback throws.
    std::unique_ptr<Callbacks> self(this);
    if (_success) _success(operation, response);
}

void Callbacks::onFailure(const Operation *operation, int rcode)
{
    std::unique_ptr<Callbacks> self(this);
    if (_failure) _failure(operation, rcode);
}

void Callbacks::onCancelled(const Operation *)
{
    delete this;
}

} // namespace DNS

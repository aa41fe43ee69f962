/*
 * Merges the outcomes of up to two queries into a single handler call. Each callback first frees
 * its operation's slot; while the other slot is taken the job lives on, otherwise a unique_ptr
 * takes over the object, so it is deleted even if the handler throws.
 */
#include "dns/ipsjob.h"

#include "dns/exception.h"
#include "dns/handler.h"
#include "dns/job.h"
#include "dns/resolver/operation.h"

#include <memory>

namespace Norvander::Dns
{

void IpsJob::add(DNS::Operation *operation)
{
    if (operation == nullptr) return;
    DNS::Operation *&slot = _operations[0] == nullptr ? _operations[0] : _operations[1];
    // There are only two slots: a third operation would overwrite the second, which could then no
    // longer be cancelled.
    slot = operation;
}

bool IpsJob::release(const DNS::Operation *operation)
{
    for (DNS::Operation *&slot : _operations)
    {
        if (slot == operation) slot = nullptr;
    }
    return started();
}

void IpsJob::cancel()
{
    for (DNS::Operation *&slot : _operations)
    {
        // the library calls onCancelled at once, which has nothing to do
        DNS::Operation *operation = slot;
        // The slot is emptied before the call, so the job no longer refers to an operation that is
        // being cancelled.
        slot = nullptr;
        if (operation != nullptr) operation->cancel();
    }
}

void IpsJob::onResolved(const DNS::Operation *operation, const DNS::Response &response)
{
    _addresses.append(response);
    if (release(operation)) return;
    std::unique_ptr<IpsJob> self(this);
    QueryName name(operation);
    if (!_addresses.empty()) return _handler->onResolved(name, std::move(_addresses));
    // An empty answer after a failed query says nothing about the failed half: a
    // SERVFAIL must stay temporary instead of becoming a permanent "no addresses".
    if (_rcode != 0) return _handler->onError(name, RcodeException(_rcode));
    _handler->onError(name, Exception("no matching ip addresses", Error::NoData));
}

void IpsJob::onFailure(const DNS::Operation *operation, int rcode)
{
    if (release(operation))
    {
        if (_partial)
        {
            // Kept for onResolved, which needs it if the remaining query answers without
            // addresses.
            _rcode = rcode;
            return;
        }
        cancel();
    }
    std::unique_ptr<IpsJob> self(this);
    QueryName name(operation);
    // Reached with addresses when the other query answered first. If A gave two addresses and AAAA
    // then fails, a partial job reports the two, any other job the error.
    if (_partial && !_addresses.empty()) return _handler->onResolved(name, std::move(_addresses));
    _handler->onError(name, RcodeException(rcode));
}

void IpsJob::onTimeout(const DNS::Operation *operation)
{
    // Releasing first keeps cancel from touching the operation that has just timed out; only the
    // other one is cancelled.
    release(operation);
    cancel();
    std::unique_ptr<IpsJob> self(this);
    _handler->onError(QueryName(operation), TimeoutException());
}

} // namespace Norvander::Dns

/*
 * Resolves a domain's mail exchangers in two rounds on one object. The MX answer goes to
 * proceed(), which starts the address queries; each later answer, failure or timeout takes its
 * operation out of _pending and calls finalize(). That method returns at once while _pending holds
 * anything, and otherwise makes the one report and deletes the job. The callbacks tell the two
 * rounds apart by the type of the query they are handed.
 */
#include "dns/mxipsjob.h"

#include "dns/exception.h"
#include "dns/handler.h"
#include "dns/job.h"
#include "dns/resolver/context.h"
#include "dns/resolver/operation.h"

#include <algorithm>
#include <memory>

namespace Norvander::Dns
{

void MxIpsJob::start(const char *name, int type)
{
    // a name the library refuses is passed over without a report
    DNS::Operation *operation = _context->query(name, type, _context->bits(), this);
    if (operation != nullptr) _pending.push_back(operation);
}

void MxIpsJob::release(const DNS::Operation *operation)
{
    _pending.erase(std::remove(_pending.begin(), _pending.end(), operation), _pending.end());
}

void MxIpsJob::cancel()
{
    // The member is emptied before the first cancel(), so a callback that changes _pending from
    // there cannot disturb this loop.
    std::vector<DNS::Operation *> pending;
    pending.swap(_pending);
    for (DNS::Operation *operation : pending)
        operation->cancel();
}

void MxIpsJob::onResolved(const DNS::Operation *operation, const DNS::Response &response)
{
    QueryName name(operation);
    // The MX query was started outside start() and is not in _pending, so there is nothing to
    // release for it.
    if (name.type() == ns_t_mx) return proceed(name, response);
    release(operation);
    _result.append(response);
    finalize();
}

void MxIpsJob::proceed(const char *name, const DNS::Response &response)
{
    // Copied, because the caller's QueryName ends with onResolved() while the report usually comes
    // from a later callback.
    _name = name;
    MxRecords records;
    try
    {
        records = MxRecords(response);
    }
    catch (const Exception &error)
    {
        // Only an answer without MX records makes the implicit MX, not one whose records cannot be read.
        if (error.type() != Error::NoData)
        {
            std::unique_ptr<MxIpsJob> self(this);
            return _handler->onError(name, error);
        }
    }
    if (records.empty())
    {
        // the implicit MX: IPv4 only, as the domain's AAAA records are no exchanger of it
        start(name, ns_t_a);
        // If the query was refused, _pending is still empty and this reports at once; otherwise it
        // returns and the A answer finishes the job.
        return finalize();
    }
    records.sort();
    _pending.reserve(2 * records.size());
    for (const MxRecord &record : records)
    {
        start(record.hostname(), ns_t_a);
        start(record.hostname(), ns_t_aaaa);
    }
    // Moved only after the loop, which still reads host names out of the records.
    _result.records(std::move(records));
    finalize();
}

void MxIpsJob::finalize()
{
    if (!_pending.empty()) return;
    std::unique_ptr<MxIpsJob> self(this);
    if (_result.empty())
    {
        // Reached only without a result, so failed queries go unmentioned when others brought
        // addresses. A server failure outranks a timeout: one counted failure and three timeouts
        // give ServerFailure; with both counters at zero it is NoData.
        Error kind = _servfails > 0 ? Error::ServerFailure : _timeouts > 0 ? Error::Timeout : Error::NoData;
        return _handler->onError(_name.c_str(), Exception("no ip addresses for the MX records", kind));
    }
    _result.sort();
    _handler->onResolved(_name.c_str(), std::move(_result));
}

void MxIpsJob::onFailure(const DNS::Operation *operation, int rcode)
{
    QueryName name(operation);
    if (name.type() != ns_t_mx)
    {
        release(operation);
        // A permanent failure is not counted, so on its own it ends as NoData.
        if (RcodeException(rcode).temporary()) ++_servfails;
        return finalize();
    }
    cancel();
    std::unique_ptr<MxIpsJob> self(this);
    // The cast selects the onError overload for the base class, the one the job's other failures
    // take.
    _handler->onError(name, static_cast<const Exception &>(RcodeException(rcode)));
}

void MxIpsJob::onTimeout(const DNS::Operation *operation)
{
    QueryName name(operation);
    if (name.type() != ns_t_mx)
    {
        release(operation);
        ++_timeouts;
        return finalize();
    }
    cancel();
    std::unique_ptr<MxIpsJob> self(this);
    _handler->onError(name, static_cast<const Exception &>(TimeoutException()));
}

} // namespace Norvander::Dns

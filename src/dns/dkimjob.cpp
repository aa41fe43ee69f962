/*
 * Translates finished DKIM and DMARC lookups into calls on the user's handler. Each job callback
 * takes ownership of its own job, recovers the domain (and selector) from the query name, and
 * reports parsed records or an error before the job is deleted. A DKIM lookup that fails at its
 * start is reported from a deferred object's destructor instead.
 */
#include "dns/dkimjob.h"

#include "dns/dkimrecords.h"
#include "dns/dmarcrecords.h"
#include "dns/exception.h"
#include "dns/handler.h"
#include "dns/job.h"

#include <cstring>
#include <memory>

namespace Norvander::Dns
{

namespace
{
/// Selector and domain of a query name: the parts around the first "._domainkey.".
class DkimName
{
public:
    // "s1._domainkey.example.com" gives selector "s1" and domain "example.com"; without the
    // separator the whole name becomes the domain and the selector stays empty.
    explicit DkimName(const char *name)
    {
        const char *separator = strstr(name, "._domainkey.");
        if (separator == nullptr)
        {
            domain = name;
            return;
        }
        selector.assign(name, separator);
        domain = separator + strlen("._domainkey.");
    }

    std::string domain;
    std::string selector;
};

/// The domain of a query name: without its leading "_dmarc.".
const char *dmarcdomain(const char *name)
{
    // The prefix is skipped by length, not compared: "_dmarc.example.com" yields "example.com".
    // The result points into the argument, so the query name must outlive it.
    return strlen(name) >= 7 ? name + 7 : name;
}

/// Every path of a job that parses a list: the list, or the one error of its group.
template <typename Records, typename Resolved, typename Failed>
void deliver(const DNS::Response &response, Resolved &&resolved, Failed &&failed)
{
    try
    {
        Records records;
        records.fill(response);
        if (records.empty()) throw Exception(Error::NoData);
        // The callback runs inside the try, so an exception it throws also reaches the handler
        // through the failure path.
        resolved(std::move(records));
    }
    catch (const Exception &error)
    {
        failed(error);
    }
    catch (...)
    {
        failed(Exception(Error::Unknown));
    }
}
} // namespace

void DkimJob::onResolved(const DNS::Operation *operation, const DNS::Response &response)
{
    // Takes over the job, which must therefore come from new; it is freed on return, even when the
    // handler throws, and nobody may touch it afterwards.
    std::unique_ptr<DkimJob> self(this);
    DkimName name{QueryName(operation)};
    const char *domain = name.domain.c_str(), *selector = name.selector.c_str();
    deliver<DkimRecords>(
        response, [&](DkimRecords &&records) { _handler->onResolved(domain, selector, std::move(records)); },
        [&](const Exception &error) { _handler->onError(domain, selector, error); });
}

void DkimJob::onFailure(const DNS::Operation *operation, int rcode)
{
    std::unique_ptr<DkimJob> self(this);
    DkimName name{QueryName(operation)};
    _handler->onError(name.domain.c_str(), name.selector.c_str(), RcodeException(rcode));
}

void DkimJob::onTimeout(const DNS::Operation *operation)
{
    std::unique_ptr<DkimJob> self(this);
    DkimName name{QueryName(operation)};
    _handler->onError(name.domain.c_str(), name.selector.c_str(), TimeoutException());
}

// Domain and selector are stored in the object because the report comes only at a later idle pass;
// the handler is a plain pointer and must still exist then.
DkimError::DkimError(Norvander::Event::Loop *loop, const char *domain, const char *selector, Dns::Handler *handler)
    : Deferred(loop), _domain(domain), _selector(selector), _handler(handler)
{
}

DkimError::~DkimError()
{
    try
    {
        // The strings are still valid here, as members are destroyed only after the destructor's
        // body.
        _handler->onError(_domain.c_str(), _selector.c_str(), Exception("invalid domain name", Error::Unknown));
    }
    catch (...)
    {
        // a destructor: nothing may leave it
    }
}

void DmarcJob::onResolved(const DNS::Operation *operation, const DNS::Response &response)
{
    std::unique_ptr<DmarcJob> self(this);
    // Kept in a named variable because the domain points into it and is used until the handler has
    // been called.
    QueryName name(operation);
    const char *domain = dmarcdomain(name);
    deliver<DmarcRecords>(
        response, [&](DmarcRecords &&records) { _handler->onResolved(domain, std::move(records)); },
        [&](const Exception &error) { _handler->onError(domain, error); });
}

void DmarcJob::onFailure(const DNS::Operation *operation, int rcode)
{
    std::unique_ptr<DmarcJob> self(this);
    // The temporary query name lives until the end of this full statement, so the domain pointer
    // holds throughout the call.
    _handler->onError(dmarcdomain(QueryName(operation)), RcodeException(rcode));
}

void DmarcJob::onTimeout(const DNS::Operation *operation)
{
    std::unique_ptr<DmarcJob> self(this);
    _handler->onError(dmarcdomain(QueryName(operation)), TimeoutException());
}

} // namespace Norvander::Dns

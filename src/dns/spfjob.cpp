/*
 * Connects the resolver facade to SPF evaluation. spfstatus() wraps the caller's handler in an
 * SpfJob and passes that to spfcheck(), which starts a Lookup; the result word comes back through
 * SpfJob::onResolved() and leaves as an SpfStatus. When spfcheck() starts nothing, the job is
 * deferred and onIdle() delivers instead.
 */
#include "dns/spfjob.h"

#include "dns/ipaddress.h"
#include "dns/job.h"
#include "dns/resolver.h"
#include "dns/spf2/context.h"
#include "dns/spf2/lookup.h"
#include "dns/spfrecord.h"
#include "dns/syntaxerror.h"

#include <memory>
#include <string>
#include <utility>

namespace Norvander::Dns
{

void SpfJob::onIdle()
{
    // Owns the job until the call ends, so it is deleted even when the handler throws.
    std::unique_ptr<SpfJob> self(this);
    _handler->onResolved(std::move(_status));
}

void SpfJob::onResolved(const char *, const char *result)
{
    std::unique_ptr<SpfJob> self(this);
    _status.result(result);
    _handler->onResolved(std::move(_status));
}

// The facade's SPF operations live with the job they use.

void Resolver::spfrecords(const char *name, const DNS::Bits &bits, Handler *handler)
{
    auto job = std::make_unique<Job<SpfRecords>>(handler);
    // On null the unique_ptr still frees the job, and SyntaxError reports to the same handler.
    if (query(name, ns_t_txt, bits, job.get()) != nullptr)
        static_cast<void>(job.release()); // the job owns itself from here on
    else
        new SyntaxError(_loop, name, handler);
}

bool Resolver::spfcheck(const char *receiver, const DNS::Ip &address, const char *helo, const char *sender,
                        Handler *handler)
{
    auto context = std::make_shared<Spf2::Context>(this, _loop, receiver == nullptr ? "" : receiver, address,
                                                   helo == nullptr ? "" : helo, sender == nullptr ? "" : sender);
    size_t at = context->sender().find('@');
    // No lookup has started and the handler has not been called; spfstatus() relies on this for
    // its single report.
    if (at == std::string::npos) return false;
    Spf2::Lookup::start(*context, context->sender().substr(at + 1), false,
                        [context, handler](const std::string &domain, const char *result)
                        { handler->onResolved(domain.c_str(), result); });
    return true;
}

void Resolver::spfstatus(const char *receiver, const IpAddress &address, const char *helo, const char *sender,
                         Handler *handler)
{
    auto *job = new SpfJob(helo, sender, handler);
    if (!spfcheck(receiver, address, helo, sender, job)) job->defer(_loop);
}

} // namespace Norvander::Dns

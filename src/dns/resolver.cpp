/*
 * Starts the queries and gives each a job object that takes the outcome to the handler. A job is
 * held by a unique_ptr while its query is being started and released only once that has succeeded,
 * since from then on it deletes itself. When a query is refused, the job is freed on return and,
 * except in hostname(), an error object is created on the event loop with the handler. A literal
 * address given to ips() needs no query at all.
 */
#include "dns/resolver.h"

#include "dns/aaaarecords.h"
#include "dns/arecords.h"
#include "dns/caarecords.h"
#include "dns/cnamerecords.h"
#include "dns/dkimjob.h"
#include "dns/ipaddress.h"
#include "dns/ipjob.h"
#include "dns/ipsjob.h"
#include "dns/job.h"
#include "dns/mxipsjob.h"
#include "dns/mxrecords.h"
#include "dns/nsrecords.h"
#include "dns/ptrjob.h"
#include "dns/soarecords.h"
#include "dns/syntaxerror.h"
#include "dns/tlsajob.h"
#include "dns/txtrecords.h"
#include "foundation/event/loop.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace Norvander::Dns
{

Resolver::Resolver(Norvander::Event::Loop *loop, bool system)
    : DNS::LibEv(loop->loop()), DNS::Context(this, system), _loop(loop)
{
}

namespace
{
/// From a started query on, a job owns itself and deletes itself after its report.
template <typename Owned> void adopt(std::unique_ptr<Owned> job)
{
    // The pointer is dropped on purpose; from here on nobody but the job itself may delete it.
    static_cast<void>(job.release());
}
} // namespace

template <typename Records> void Resolver::lookup(const char *name, int type, const DNS::Bits &bits, Handler *handler)
{
    auto job = std::make_unique<Job<Records>>(handler);
    // query() gets the bare pointer while the unique_ptr still owns the job, so a null result
    // frees it when this method returns.
    if (query(name, type, bits, job.get()) != nullptr)
        adopt(std::move(job));
    else
        new SyntaxError(_loop, name, handler);
}

DNS::Operation *Resolver::hostname(const IpAddress &address, const DNS::Bits &bits, Handler *handler)
{
    auto job = std::make_unique<PtrJob>(handler);
    DNS::Operation *operation = query(address, bits, job.get());
    if (operation != nullptr) adopt(std::move(job));
    // Null means the query was refused: the job is gone and no error object was made, so the
    // caller has to act on it. Otherwise the operation is the caller's handle on the lookup, and
    // cancelling it ends the job without a report.
    return operation;
}

bool Resolver::iplookup(const char *name, int version, Handler *handler)
{
    (void)version; // a literal is the answer whatever was asked for
    try
    {
        // The constructor serves as the test: it throws std::runtime_error for text that is not an
        // address, which makes this method return false and the caller go on to query.
        DNS::Ip address(name);
        new IpJob(_loop, name, address, handler);
        return true;
    }
    catch (const std::runtime_error &)
    {
        return false;
    }
}

void Resolver::ips(const char *name, int version, const DNS::Bits &bits, Handler *handler)
{
    // Comes first, so that a literal is never sent out as a host name.
    if (iplookup(name, version, handler)) return;
    auto job = std::make_unique<IpsJob>(handler, _partial);
    // Version 4 asks for A only, 6 for AAAA only, and another value, such as 0, for both. The two
    // queries share one job, so its ownership is settled only after both have been tried.
    if (version != 6) job->add(query(name, ns_t_a, bits, job.get()));
    if (version != 4) job->add(query(name, ns_t_aaaa, bits, job.get()));
    if (job->started())
        adopt(std::move(job));
    else
        new SyntaxError(_loop, name, handler);
}

void Resolver::mxips(const char *domain, const DNS::Bits &bits, Handler *handler)
{
    // The job gets this resolver for its address queries. Those use the context's own bits; the
    // ones passed here apply to the MX query alone.
    auto job = std::make_unique<MxIpsJob>(handler, this, domain);
    if (query(domain, ns_t_mx, bits, job.get()) != nullptr)
        adopt(std::move(job));
    else
        new SyntaxError(_loop, domain, handler);
}

void Resolver::arecords(const char *name, const DNS::Bits &bits, Handler *handler)
{
    lookup<ARecords>(name, ns_t_a, bits, handler);
}

void Resolver::aaaarecords(const char *name, const DNS::Bits &bits, Handler *handler)
{
    lookup<AaaaRecords>(name, ns_t_aaaa, bits, handler);
}

void Resolver::cnamerecords(const char *name, const DNS::Bits &bits, Handler *handler)
{
    lookup<CnameRecords>(name, ns_t_cname, bits, handler);
}

void Resolver::nsrecords(const char *name, const DNS::Bits &bits, Handler *handler)
{
    // The list and the query type have to agree: NsRecord refuses other types, so a different
    // constant would leave the list empty.
    lookup<NsRecords>(name, ns_t_ns, bits, handler);
}

void Resolver::soarecords(const char *name, const DNS::Bits &bits, Handler *handler)
{
    lookup<SoaRecords>(name, ns_t_soa, bits, handler);
}

void Resolver::mxrecords(const char *name, const DNS::Bits &bits, Handler *handler)
{
    // Gives the exchangers without their addresses; mxips() looks those up as well.
    lookup<MxRecords>(name, ns_t_mx, bits, handler);
}

void Resolver::txtrecords(const char *name, const DNS::Bits &bits, Handler *handler)
{
    lookup<TxtRecords>(name, ns_t_txt, bits, handler);
}

void Resolver::caarecords(const char *name, const DNS::Bits &bits, Handler *handler)
{
    lookup<CaaRecords>(name, ns_t_caa, bits, handler);
}

void Resolver::dkimrecords(const char *domain, const char *selector, const DNS::Bits &bits, Handler *handler)
{
    // Selector "s1" and domain "example.com" give "s1._domainkey.example.com". On a refusal the
    // error object gets the two parts, not the joined name.
    std::string name = std::string(selector) + "._domainkey." + domain;
    auto job = std::make_unique<DkimJob>(handler);
    if (query(name.c_str(), ns_t_txt, bits, job.get()) != nullptr)
        adopt(std::move(job));
    else
        new DkimError(_loop, domain, selector, handler);
}

void Resolver::dmarcrecords(const char *domain, const DNS::Bits &bits, Handler *handler)
{
    // The prefix is for the query only; a refusal is reported with the domain as it was given.
    std::string name = std::string("_dmarc.") + domain;
    auto job = std::make_unique<DmarcJob>(handler);
    if (query(name.c_str(), ns_t_txt, bits, job.get()) != nullptr)
        adopt(std::move(job));
    else
        new SyntaxError(_loop, domain, handler);
}

void Resolver::tlsarecords(const char *name, uint16_t port, const char *protocol, const DNS::Bits &bits,
                           Handler *handler)
{
    // This local hides the member function query(), which is why the call below goes through
    // this->.
    std::string query = TlsaJob::queryname(name, port, protocol);
    auto job = std::make_unique<TlsaJob>(handler, name, port, protocol);
    if (this->query(query.c_str(), ns_t_tlsa, bits, job.get()) != nullptr)
        adopt(std::move(job));
    else
        new TlsaSyntaxError(_loop, name, port, protocol, handler);
}

} // namespace Norvander::Dns

#pragma once
#include "dns/mxipaddresses.h"
#include "dns/resolver/handler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DNS
{
class Context;
class Operation;
} // namespace DNS

namespace Norvander::Dns
{

class Handler;

/**
 * The mail exchangers of a domain with their addresses: the MX query, then A
 * and AAAA of every exchanger (with the context's default bits). A domain
 * without MX records is its own exchanger, by its A records only. Every failure
 * reaches the handler through onError(name, const Exception &). Keeps the
 * resolver's context for the follow-up queries, so the resolver must outlive
 * it. Deletes itself after its one report.
 */
class MxIpsJob : public DNS::SelfOwned
{
public:
    MxIpsJob(Dns::Handler *handler, DNS::Context *context, const char *domain)
        : _handler(handler), _context(context), _result(domain)
    {
    }
    virtual ~MxIpsJob() = default;

    void onResolved(const DNS::Operation *operation, const DNS::Response &response) override;
    void onFailure(const DNS::Operation *operation, int rcode) override;
    void onTimeout(const DNS::Operation *operation) override;

private:
    void proceed(const char *name, const DNS::Response &response);
    void finalize();
    void start(const char *name, int type);
    void release(const DNS::Operation *operation);
    void cancel();

    Dns::Handler *_handler;
    DNS::Context *_context;
    std::vector<DNS::Operation *> _pending;
    MxIpAddresses _result;
    std::string _name;
    uint64_t _servfails = 0;
    uint64_t _timeouts = 0;
};

} // namespace Norvander::Dns

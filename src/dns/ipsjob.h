#pragma once
#include "dns/ipaddresses.h"
#include "dns/resolver/handler.h"

namespace DNS
{
class Operation;
}

namespace Norvander::Dns
{

class Handler;

/**
 * The addresses of a host from an A query, an AAAA query or both, merged in
 * the order the answers came. Without the partial flag the first failure ends
 * the lookup (the other query is cancelled); with it, a response-code failure
 * of one query still lets the other's addresses through. A timeout always ends
 * the lookup. Deletes itself after its one report.
 */
class IpsJob : public DNS::SelfOwned
{
public:
    IpsJob(Dns::Handler *handler, bool partial) : _handler(handler), _partial(partial) {}
    virtual ~IpsJob() = default;

    /// Takes a started operation into a free slot.
    void add(DNS::Operation *operation);
    bool started() const { return _operations[0] != nullptr || _operations[1] != nullptr; }

    void onResolved(const DNS::Operation *operation, const DNS::Response &response) override;
    void onFailure(const DNS::Operation *operation, int rcode) override;
    void onTimeout(const DNS::Operation *operation) override;

private:
    /// Frees the operation's slot; true when the other one still runs.
    bool release(const DNS::Operation *operation);
    void cancel();

    Dns::Handler *_handler;
    DNS::Operation *_operations[2] = {nullptr, nullptr};
    IpAddresses _addresses;
    bool _partial;
    /// The response code of a query that failed while the other went on (partial only).
    int _rcode = 0;
};

} // namespace Norvander::Dns

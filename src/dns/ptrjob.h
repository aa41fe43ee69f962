#pragma once
#include "dns/ipaddress.h"
#include "dns/resolver/handler.h"

namespace Norvander::Dns
{

class Handler;

/**
 * The host name of an address, from the PTR records of its reverse name: the
 * first record in answer order, as a non-strict Hostname.
 *
 * The name is NOT forward-confirmed: whoever controls the reverse zone of an
 * address can publish any name there. Use it for logs and headers, never to
 * grant access or trust (check that the name resolves back to the address
 * first).
 */
class PtrJob : public DNS::SelfOwned
{
public:
    explicit PtrJob(Dns::Handler *handler) : _handler(handler) {}
    virtual ~PtrJob() = default;

    /// The address of a reverse name (…in-addr.arpa or …ip6.arpa); throws std::runtime_error for any other name.
    static IpAddress address(const char *name);

    void onResolved(const DNS::Operation *operation, const DNS::Response &response) override;
    void onFailure(const DNS::Operation *operation, int rcode) override;
    void onTimeout(const DNS::Operation *operation) override;
    /// A cancelled lookup reports nothing; the job goes with it.
    void onCancelled(const DNS::Operation *operation) override;

private:
    Dns::Handler *_handler;
};

} // namespace Norvander::Dns

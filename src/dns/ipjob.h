#pragma once
#include "dns/deferred.h"
#include "dns/ipaddresses.h"

#include <string>

namespace Norvander::Dns
{

class Handler;

/**
 * The answer for a name that is an IP literal: onResolved(name, IpAddresses)
 * with that address (TTL 3600) at the loop's next idle pass, without a query
 * and whatever version was asked for.
 */
class IpJob : public Deferred
{
public:
    IpJob(Norvander::Event::Loop *loop, const char *name, const DNS::Ip &address, Dns::Handler *handler);
    ~IpJob() override;

private:
    IpAddresses _addresses;
    std::string _name;
    Dns::Handler *_handler;
};

} // namespace Norvander::Dns

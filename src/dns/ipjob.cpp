/*
 * Holds one ready address and reports it from the destructor, so destroying the job is what
 * delivers the answer, and the handler must still exist then.
 */
#include "dns/ipjob.h"

#include "dns/handler.h"

namespace Norvander::Dns
{

IpJob::IpJob(Norvander::Event::Loop *loop, const char *name, const DNS::Ip &address, Dns::Handler *handler)
    : Deferred(loop), _name(name), _handler(handler)
{
    _addresses.append(address, 3600);
}

IpJob::~IpJob()
{
    try
    {
        _handler->onResolved(_name.c_str(), std::move(_addresses));
    }
    catch (...)
    {
        // a destructor: nothing may leave it
    }
}

} // namespace Norvander::Dns

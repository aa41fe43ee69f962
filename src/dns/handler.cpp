/*
 * Supplies the default bodies of the lookup callbacks, so a subclass overrides just the results it
 * wants and the rest are dropped. Errors come in four groups: by name, by domain and selector, by
 * address, and by name, port and protocol. Within a group a specific exception is passed to the
 * Exception overload, which splits it into kind and text for the group's last overload, itself
 * empty here. These steps are virtual calls, so an override at one stage receives what flows
 * through it and ends the chain there unless it calls on.
 */
#include "dns/handler.h"

#include "dns/exception.h"
#include "dns/gaiexception.h"

namespace Norvander::Dns
{

void Handler::onResolved(const char *, IpAddresses &&) {}
void Handler::onResolved(const IpAddress &, Hostname &&) {}
void Handler::onResolved(const char *, NsRecords &&) {}
void Handler::onResolved(const char *, MxRecords &&) {}
void Handler::onResolved(const char *, MxIpAddresses &&) {}
void Handler::onResolved(const char *, TxtRecords &&) {}
void Handler::onResolved(const char *, ARecords &&) {}
void Handler::onResolved(const char *, AaaaRecords &&) {}
void Handler::onResolved(const char *, CnameRecords &&) {}
void Handler::onResolved(const char *, uint16_t, const char *, TlsaRecords &&) {}
void Handler::onResolved(const char *, const char *, DkimRecords &&) {}
void Handler::onResolved(const char *, SoaRecords &&) {}
void Handler::onResolved(const char *, SpfRecords &&) {}
void Handler::onResolved(const char *, DmarcRecords &&) {}
void Handler::onResolved(const char *, CaaRecords &&) {}
void Handler::onResolved(SpfStatus &&) {}
void Handler::onResolved(const char *, const char *) {}

void Handler::onError(const char *, Error, const char *) {}
void Handler::onError(const char *name, const Exception &error)
{
    // type() and what() are virtual, so the derived class answers: RcodeException(3) arrives as
    // NxDomain with its rcode text, and a GaiException with the kind computed from its code.
    onError(name, error.type(), error.what());
}
void Handler::onError(const char *name, const GaiException &error)
{
    // The cast picks the Exception overload; without it the call would resolve to this same
    // function and recurse without end. The casts in the other groups are needed for the same
    // reason.
    onError(name, static_cast<const Exception &>(error));
}
void Handler::onError(const char *name, const RcodeException &error)
{
    onError(name, static_cast<const Exception &>(error));
}
void Handler::onError(const char *name, const TimeoutException &error)
{
    onError(name, static_cast<const Exception &>(error));
}

// End point for DKIM failures; an override of the by-name overload does not see them.
void Handler::onError(const char *, const char *, Error, const char *) {}
void Handler::onError(const char *domain, const char *selector, const Exception &error)
{
    onError(domain, selector, error.type(), error.what());
}
void Handler::onError(const char *domain, const char *selector, const GaiException &error)
{
    onError(domain, selector, static_cast<const Exception &>(error));
}
void Handler::onError(const char *domain, const char *selector, const RcodeException &error)
{
    onError(domain, selector, static_cast<const Exception &>(error));
}
void Handler::onError(const char *domain, const char *selector, const TimeoutException &error)
{
    onError(domain, selector, static_cast<const Exception &>(error));
}

void Handler::onError(const IpAddress &, Error, const char *) {}
void Handler::onError(const IpAddress &address, const Exception &error)
{
    // A TimeoutException leaves here as Timeout with its own text "DNS request timeout", not the
    // one describe() gives for that kind.
    onError(address, error.type(), error.what());
}
void Handler::onError(const IpAddress &address, const GaiException &error)
{
    onError(address, static_cast<const Exception &>(error));
}
void Handler::onError(const IpAddress &address, const RcodeException &error)
{
    onError(address, static_cast<const Exception &>(error));
}
void Handler::onError(const IpAddress &address, const TimeoutException &error)
{
    onError(address, static_cast<const Exception &>(error));
}

void Handler::onError(const char *, uint16_t, const char *, Error, const char *) {}
void Handler::onError(const char *name, uint16_t port, const char *protocol, const Exception &error)
{
    // Port and protocol pass through unchanged, so the final overload can tell apart requests for
    // the same name.
    onError(name, port, protocol, error.type(), error.what());
}
void Handler::onError(const char *name, uint16_t port, const char *protocol, const GaiException &error)
{
    onError(name, port, protocol, static_cast<const Exception &>(error));
}
void Handler::onError(const char *name, uint16_t port, const char *protocol, const RcodeException &error)
{
    onError(name, port, protocol, static_cast<const Exception &>(error));
}
void Handler::onError(const char *name, uint16_t port, const char *protocol, const TimeoutException &error)
{
    onError(name, port, protocol, static_cast<const Exception &>(error));
}

} // namespace Norvander::Dns

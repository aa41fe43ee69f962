#pragma once
#include "dns/error.h"

#include <cstdint>

namespace Norvander::Dns
{

class Exception;
class GaiException;
class RcodeException;
class TimeoutException;
class IpAddress;
class Hostname;
class IpAddresses;
class MxIpAddresses;
class NsRecords;
class MxRecords;
class TxtRecords;
class ARecords;
class AaaaRecords;
class CnameRecords;
class TlsaRecords;
class DkimRecords;
class SoaRecords;
class SpfRecords;
class DmarcRecords;
class CaaRecords;
class SpfStatus;

/**
 * The result callbacks of the lookup layer: every lookup ends in exactly one
 * onResolved or onError. Texts passed in are valid during the call only; results
 * come as rvalues and may be moved away. By default every onError overload of a
 * group ends in the group's (kind, text) overload, so overriding that one sees
 * every failure.
 */
class Handler
{
public:
    virtual void onResolved(const char *name, IpAddresses &&addresses);
    virtual void onResolved(const IpAddress &address, Hostname &&hostname);
    virtual void onResolved(const char *name, NsRecords &&records);
    virtual void onResolved(const char *name, MxRecords &&records);
    virtual void onResolved(const char *domain, MxIpAddresses &&addresses);
    virtual void onResolved(const char *name, TxtRecords &&records);
    virtual void onResolved(const char *name, ARecords &&records);
    virtual void onResolved(const char *name, AaaaRecords &&records);
    virtual void onResolved(const char *name, CnameRecords &&records);
    virtual void onResolved(const char *name, uint16_t port, const char *protocol, TlsaRecords &&records);
    virtual void onResolved(const char *domain, const char *selector, DkimRecords &&records);
    virtual void onResolved(const char *name, SoaRecords &&records);
    virtual void onResolved(const char *name, SpfRecords &&records);
    virtual void onResolved(const char *domain, DmarcRecords &&records);
    virtual void onResolved(const char *name, CaaRecords &&records);
    virtual void onResolved(SpfStatus &&status);
    virtual void onResolved(const char *domain, const char *result);

    // requests by name
    virtual void onError(const char *name, Error kind, const char *message);
    virtual void onError(const char *name, const Exception &error);
    virtual void onError(const char *name, const GaiException &error);
    virtual void onError(const char *name, const RcodeException &error);
    virtual void onError(const char *name, const TimeoutException &error);

    // DKIM requests by domain and selector
    virtual void onError(const char *domain, const char *selector, Error kind, const char *message);
    virtual void onError(const char *domain, const char *selector, const Exception &error);
    virtual void onError(const char *domain, const char *selector, const GaiException &error);
    virtual void onError(const char *domain, const char *selector, const RcodeException &error);
    virtual void onError(const char *domain, const char *selector, const TimeoutException &error);

    // reverse requests by address
    virtual void onError(const IpAddress &address, Error kind, const char *message);
    virtual void onError(const IpAddress &address, const Exception &error);
    virtual void onError(const IpAddress &address, const GaiException &error);
    virtual void onError(const IpAddress &address, const RcodeException &error);
    virtual void onError(const IpAddress &address, const TimeoutException &error);

    // TLSA requests by name, port and protocol
    virtual void onError(const char *name, uint16_t port, const char *protocol, Error kind, const char *message);
    virtual void onError(const char *name, uint16_t port, const char *protocol, const Exception &error);
    virtual void onError(const char *name, uint16_t port, const char *protocol, const GaiException &error);
    virtual void onError(const char *name, uint16_t port, const char *protocol, const RcodeException &error);
    virtual void onError(const char *name, uint16_t port, const char *protocol, const TimeoutException &error);

    virtual ~Handler() = default;
};

} // namespace Norvander::Dns

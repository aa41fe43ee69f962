#pragma once
#include "dns/txtrecords.h"

#include <string>

namespace Norvander::Dns
{

/**
 * A DMARC policy record (RFC 7489 section 6.3). All whitespace is removed
 * first; tags and values are case-sensitive. Only a text that starts with
 * "v=DMARC1" and has a valid p tag is a policy record; any other TXT record at
 * the _dmarc name is not one.
 */
class DmarcRecord : public TxtRecord
{
public:
    enum Type : int32_t
    {
        strict = 0,
        relaxed = 1,
    };

    DmarcRecord(ns_msg *message, int index);

    Type dkimalignment() const { return _adkim; }
    Type spfalignment() const { return _aspf; }
    /// "0" 0, "1" 1, "d" 2, "s" 3.
    int32_t failureoptions() const { return _fo; }
    /// none 1, quarantine 2, reject 3.
    int32_t policy() const { return _p; }
    int32_t percentage() const { return _pct; }
    /// 0 for afrf.
    int32_t reportformat() const { return _rf; }
    int32_t interval() const { return _ri; }
    const std::string &aggregate() const { return _rua; }
    const std::string &failure() const { return _ruf; }
    /// 0 when not set: then the policy applies to subdomains too.
    int32_t subdomainpolicy() const { return _sp; }

private:
    Type _adkim = relaxed;
    Type _aspf = relaxed;
    int32_t _fo = 0;
    int32_t _p = 0;
    int32_t _pct = 100;
    int32_t _rf = 0;
    int32_t _ri = 86400;
    std::string _rua;
    std::string _ruf;
    int32_t _sp = 0;
};

class DmarcRecords : public Resources<DmarcRecord, ns_t_txt>
{
public:
    using Resources::Resources;
};

} // namespace Norvander::Dns

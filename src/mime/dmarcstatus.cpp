/*
 * Judges a message's From domain against its DMARC record. A constructor takes the policy, from
 * records passed in or looked up, and a single record sets the result to fail. Each `add` may then
 * raise it to pass when a verified domain aligns; nothing in `add` lowers it again, so the order
 * of checks does not matter for the result. While the policy is unset, `add` changes nothing.
 */
#include "mime/dmarcstatus.h"

#include "dns/context.h"
#include "dns/organization.h"
#include "dns/resolver/message.h"
#include "dns/spfstatus.h"
#include "mime/dkimsignature.h"
#include "mime/signaturestatus.h"

#include <cstring>
#include <exception>
#include <string>
#include <strings.h>

namespace Norvander::Mime
{

namespace
{
/// The policy records of one name, and whether the answer held any TXT record at all.
class Lookup : public Dns::DmarcRecords
{
public:
    void onResolved(const DNS::Operation *operation, const DNS::Response &response) override
    {
        // The count separates a name without TXT records from one whose TXT records hold no
        // policy; the base call is still needed to collect the policies.
        texts += response.records(ns_s_an, ns_t_txt, ns_c_in);
        DmarcRecords::onResolved(operation, response);
    }

    size_t texts = 0;
};

bool same(const char *a, const char *b)
{
    // Two null names do not match, so a name without this form is not taken as aligned.
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}
} // namespace

DmarcStatus::DmarcStatus(Dns::Hostname from, const Dns::DmarcRecords &records) : _hostname(std::move(from))
{
    init(records);
}

DmarcStatus::DmarcStatus(Dns::Hostname from, const char *result, std::string reason)
    : _hostname(std::move(from)), _result(result), _text(std::move(reason))
{
}

DmarcStatus::DmarcStatus(const Dns::Context &context, Dns::Hostname from) : _hostname(std::move(from))
{
    Lookup records;
    // The null test is needed because building a std::string from a null pointer is undefined.
    std::string name = std::string("_dmarc.") + (_hostname.ascii() == nullptr ? "" : _hostname.ascii());
    context.query(name.c_str(), ns_t_txt, &records);
    // Tested before the general rcode check, which would otherwise report a server failure as
    // permanent.
    if (records.timedout() || records.rcode() == ns_r_servfail)
    {
        _result = temperror;
        _reason = "Temporary exception fetching DNS";
    }
    else if (records.rcode() != 0 || records.texts == 0)
    {
        // a name that no query can be made of ends here too: the context calls no handler for it
        _result = permerror;
        _reason = "Could not retrieve dmarc record";
    }
    else
        init(records);
}

void DmarcStatus::init(const Dns::DmarcRecords &records)
{
    // Several records are as bad as none: the policy is not taken from either.
    if (records.size() == 1) return init(records[0]);
    _result = permerror;
    _reason = records.empty() ? "No DMARC records found for domain" : "More than one DMARC record found for domain";
}

void DmarcStatus::init(const Dns::DmarcRecord &record)
{
    _result = fail;
    _policy = static_cast<Policy>(record.policy());
    // Zero means the record has no value for subdomains. With p=reject (3) and no sp=, both become
    // reject.
    _subpolicy = record.subdomainpolicy() == 0 ? _policy : static_cast<Policy>(record.subdomainpolicy());
    _adkim = record.dkimalignment();
    _aspf = record.spfalignment();
    _failure = static_cast<Failure>(record.failureoptions());
}

void DmarcStatus::add(const DkimStatus &status)
{
    if (_policy == Policy::unset) return;
    if (status.status != pass || status.signature == nullptr)
    {
        // Only the reason changes, so an earlier pass stands and can carry a reason from another
        // check.
        _reason = "Dkim signature did not validate";
        return;
    }
    try
    {
        if (aligned(Dns::Hostname(status.signature->domain().c_str(), false), _adkim))
            _result = pass;
        else
            _reason = "Valid dkim signature encoutered, but domains are not aligned";
    }
    catch (const std::exception &)
    {
        _reason = "Invalid domain, dkim did not validate";
    }
}

void DmarcStatus::add(const Dns::SpfStatus &status)
{
    if (_policy == Policy::unset) return;
    if (status.result() == nullptr || strcmp(status.result(), "pass") != 0)
    {
        _reason = "Spf did not validate";
        return;
    }
    const std::string &sender = status.sender();
    size_t at = sender.find('@');
    std::string domain = at == std::string::npos ? status.helo() : sender.substr(at + 1);
    try
    {
        Dns::Hostname host(domain.c_str(), false);
        if (aligned(host, _aspf))
            _result = pass;
        else
            _reason = "Spf validated, but domains are not aligned";
    }
    catch (const std::exception &)
    {
        _reason = "Invalid domain, spf did not validate";
    }
}

bool DmarcStatus::aligned(const Dns::Hostname &domain, Dns::DmarcRecord::Type mode) const
{
    // relaxed alignment holds wherever strict alignment does, also for a name under no rule of the list
    if (same(domain.ascii(), _hostname.ascii())) return true;
    if (mode == Dns::DmarcRecord::strict) return false;
    try
    {
        // Under relaxed mode "mail.example.com" aligns with "example.com", as both share the
        // organisational domain.
        return same(Dns::Organization(domain.utf8()).ascii(), Dns::Organization(_hostname.utf8()).ascii());
    }
    catch (const std::exception &)
    {
        return false;
    }
}

} // namespace Norvander::Mime

#pragma once
/*
 * DMARC (RFC 7489): whether an SPF or DKIM check that passed was made for a
 * domain aligned with the From domain of a message, under the policy record of
 * that domain. The SMTP server makes one status per incoming message, feeds it
 * every DKIM status and the SPF status as the checks complete (in any order)
 * and copies result and reason into the message's record and its
 * Authentication-Results field.
 *
 * The status only judges: the policy values of the record travel with it for the
 * caller to act on, it rejects nothing itself. A plain value on one thread; it
 * never throws once built, and only the blocking constructor can throw, for what
 * is not a DNS failure.
 */
#include "dns/dmarcrecords.h"
#include "dns/hostname.h"
#include "mime/status.h"

#include <cstdint>
#include <string>

namespace Norvander::Dns
{
class Context;
class SpfStatus;
} // namespace Norvander::Dns

namespace Norvander::Mime
{

class DkimStatus;

class DmarcStatus : public Status
{
public:
    /// The p= and sp= values, as the record numbers them.
    enum class Policy : int32_t
    {
        unset = 0,
        none = 1,
        quarantine = 2,
        reject = 3,
    };
    /// The fo= options 0, 1, d and s, as the record numbers them.
    enum class Failure : int32_t
    {
        all = 0,
        any = 1,
        dkim = 2,
        spf = 3,
    };

    /// From the records of "_dmarc." and the From domain that the caller looked up.
    DmarcStatus(Dns::Hostname from, const Dns::DmarcRecords &records);
    /// A lookup of the records that failed: this result and the resolver's text; no policy, so results are ignored.
    DmarcStatus(Dns::Hostname from, const char *result, std::string reason);
    /// Looks the records up itself, blocking the calling thread; only the From domain itself is asked.
    DmarcStatus(const Dns::Context &context, Dns::Hostname from);
    virtual ~DmarcStatus() = default;

    void init(const Dns::DmarcRecords &records);
    void init(const Dns::DmarcRecord &record);

    /// Ignored unless a single record was taken; a pass for an aligned signing domain makes the result pass.
    void add(const DkimStatus &status);
    /// Ignored unless a single record was taken; aligns the sender's domain, or the HELO name without a sender.
    void add(const Dns::SpfStatus &status);

    /// Strict: the same name; relaxed: the same organisational domain. A name without one is never aligned.
    bool aligned(const Dns::Hostname &domain, Dns::DmarcRecord::Type mode) const;

    const Dns::Hostname &hostname() const { return _hostname; }
    /// One of the shared texts of Status, compared by pointer.
    const char *result() const { return _result; }
    /// The last failure seen, a static text or the text of a failed lookup, or null.
    const char *reason() const { return _text.empty() ? _reason : _text.c_str(); }
    Dns::DmarcRecord::Type adkim() const { return _adkim; }
    Dns::DmarcRecord::Type aspf() const { return _aspf; }
    Policy policy() const { return _policy; }
    /// sp=, or p= when the record has none.
    Policy subpolicy() const { return _subpolicy; }
    /// Meaningful only once a single record was taken.
    Failure failure() const { return _failure; }

private:
    Dns::Hostname _hostname;
    const char *_result = permerror;
    const char *_reason = nullptr;
    std::string _text;
    Dns::DmarcRecord::Type _adkim = Dns::DmarcRecord::relaxed;
    Dns::DmarcRecord::Type _aspf = Dns::DmarcRecord::relaxed;
    Policy _policy = Policy::unset;
    Policy _subpolicy = Policy::unset;
    Failure _failure = Failure::all;
};

} // namespace Norvander::Mime

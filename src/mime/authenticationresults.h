#pragma once
/*
 * Authentication-Results (RFC 8601): what the checks of a receiving server found,
 * one entry per method (spf, dkim, arc, dmarc) with its result, reason and the
 * properties that name what was checked. The SMTP server builds one from its
 * check statuses and puts it on top of an incoming message; ARC sealing copies
 * one into the ARC-Authentication-Results field of a new set.
 *
 * Trust: ARC sealing takes the fields that carry our own service identifier as
 * our own findings and seals them. A sender can forge such a field, so the SMTP
 * server must remove every Authentication-Results field with our identifier from
 * incoming mail before it adds its own (RFC 8601 section 5); nothing here checks
 * where a field came from.
 *
 * Values, built and read on one thread; they own copies of what they parsed.
 * Parsing throws std::runtime_error with fixed texts; the strict form (the one
 * the header uses) refuses any entry it cannot read, the tolerant one skips it.
 *
 * On the thread that handles the message: `AuthenticationResults` (RFC 8601) with its entries
 * `AuthenticationResult` and `AuthenticationProperty`, parsed strictly (the header's form) or tolerantly
 * (unreadable entries and properties skipped) by the tokens `AuthenticationKeyword`, `AuthenticationValue`,
 * `AuthenticationDomainPart`, `AuthenticationNoResult` and `Mess`, written word-wrapped; `add` turns SPF and DKIM
 * statuses into entries (header.b is the start of the signature's b= value); `ArcAuthenticationResults` =
 * `ArcAuthenticationInstance` ("i=N;") plus the strict value; both registered as field types of header lines, and
 * `Header::prepend(AuthenticationResults)`; `DmarcStatus` (RFC 7489) from the From domain's policy records (given,
 * or looked up blocking on `_dmarc.` and the From domain only), fed DKIM and SPF statuses, aligned strictly or
 * relaxed by the organisational domain of `dns`'s public suffix list, its policy values carried for the caller;
 * fields with our own service identifier are trusted by ARC sealing, so the SMTP server must strip them from
 * incoming mail.
 *
 * It links: as above, dns.
 */
#include "mime/authenticationresult.h"
#include "mime/headerfield.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvander::Dns
{
class Context;
class SpfStatus;
} // namespace Norvander::Dns

namespace Norvander::Mime
{

class ArcStatus;
class DkimSignature;
class DkimSignatures;
class DkimStatus;
class DmarcStatus;
class Object;

class AuthenticationResults : public HeaderField
{
public:
    /// Our own field: the service identifier, no entries yet.
    AuthenticationResults() = default;
    explicit AuthenticationResults(std::string authservid) : authservid(std::move(authservid)) {}
    /// A field value (after the colon); a bad service identifier throws in both forms.
    AuthenticationResults(const char *data, size_t size, bool strict);
    AuthenticationResults(const AuthenticationResults &) = default;
    AuthenticationResults(AuthenticationResults &&) = default;
    AuthenticationResults &operator=(const AuthenticationResults &) = default;
    AuthenticationResults &operator=(AuthenticationResults &&) = default;

    /// The chain's verdict; its reason only when it failed.
    AuthenticationResults &add(const ArcStatus &status);
    /// smtp.mailfrom when the sender holds an at sign, else smtp.helo; the explanation as reason.
    AuthenticationResults &add(const Dns::SpfStatus &status);
    /// header.i and header.b (the start of the signature's b= value); a reason only when it did not pass.
    AuthenticationResults &add(const DkimStatus &status);
    /// header.from with the ASCII form of the From domain; a reason only when it did not pass.
    AuthenticationResults &add(const DmarcStatus &status);
    /// Verifies the signature now, with blocking key lookups, and adds its entry.
    AuthenticationResults &add(Dns::Context &context, const Object &object, const DkimSignature &signature);
    AuthenticationResults &add(Dns::Context &context, const Object &object, const DkimSignatures &signatures);

    using Encodable::encode;
    uint64_t encode(const Capabilities &capabilities, Filter::Result *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::LineLength *result, bool persistent) const override;
    uint64_t encode(const Capabilities &capabilities, Filter::WordWrap *result, bool persistent) const override;

    /// Unquoted.
    std::string authservid;
    int32_t version = 1;
    /// Empty is written as "; none".
    std::vector<AuthenticationResult> items;

    /// Bytes of header.b taken from the start of a signature's b= value, enough to tell its signatures apart
    /// (RFC 6008 asks for at least 8).
    static constexpr size_t signaturePrefix = 8;

protected:
    uint64_t write(Filter::Result *result, bool persistent) const;
};

} // namespace Norvander::Mime

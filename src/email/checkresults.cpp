#include "email/checkresults.h"

#include "dns/hostname.h"
#include "dns/spfstatus.h"
#include "mime/arcsealorder.h"
#include "mime/arcsignatures.h"
#include "mime/arcstatus.h"
#include "mime/dkimsignature.h"
#include "mime/dmarcstatus.h"
#include "mime/signaturestatus.h"

#include <exception>

namespace Email
{

namespace
{
/// The UTF-8 form of a domain as a signature or a header names it; the text itself when it is no host name.
Norvander::JSON::Value utf8(const char *domain)
{
    try
    {
        Norvander::Dns::Hostname name(domain, false);
        if (name.utf8() != nullptr) return Norvander::JSON::Value(name.utf8());
    }
    catch (const std::exception &)
    {
        // an A-label that does not decode is shown as written
    }
    return Norvander::JSON::Value(domain);
}
} // namespace

SpfResult::SpfResult(const Norvander::Dns::SpfStatus &status) : Value(fjson_type_object)
{
    set("spf", Value(status.result()));
    if (!status.reason().empty()) set("reason", Value(status.reason()));
    if (status.sender().find('@') != std::string::npos)
        set("smtp.mailfrom", Value(status.sender()));
    else
        set("smtp.helo", Value(status.helo()));
}

DkimResult::DkimResult(const Norvander::Mime::DkimStatus &status) : Value(fjson_type_object)
{
    const Norvander::Mime::DkimSignature &signature = *status.signature;
    set("dkim", Value(status.status));
    set("domain", utf8(signature.domain().c_str()));
    set("selector", Value(signature.selector()));
    if (status.status != Norvander::Mime::Status::pass && status.reason != nullptr && *status.reason != '\0')
        set("reason", Value(status.reason));
    // as written: the AUID that stands in for a missing i= is no identity the signer gave
    auto identity = signature.tags().find("i");
    set("header.i", Value(identity != signature.tags().end() ? identity->second : std::string()));
    set("header.b", Value(signature.signature()));
}

ArcResult::ArcResult(const Norvander::Mime::ArcStatus &status) : Value(fjson_type_object)
{
    set("arc", Value(status.status));
    const auto *signatures = status.signatures;
    const size_t sets = signatures != nullptr && signatures->order ? signatures->order->seals.size() : 0;
    set("i", Value(static_cast<int64_t>(sets)));
    if (status.status == Norvander::Mime::cvfail && !status.reason.empty()) set("reason", Value(status.reason));
}

DmarcResult::DmarcResult(const Norvander::Mime::DmarcStatus &status) : Value(fjson_type_object)
{
    set("dmarc", Value(status.result()));
    const char *from = status.hostname().utf8() != nullptr ? status.hostname().utf8() : status.hostname().ascii();
    set("header.from", Value(from != nullptr ? from : ""));
    if (status.result() != Norvander::Mime::Status::pass && status.reason() != nullptr && *status.reason() != '\0')
        set("reason", Value(status.reason()));
}

SpamResult::SpamResult(bool spam, float score, float limit) : Value(fjson_type_object)
{
    set("spam", Value(spam));
    set("score", Value(static_cast<double>(score)));
    set("limit", Value(static_cast<double>(limit)));
}

SpamResult::SpamResult(const char *error) : Value(fjson_type_object)
{
    set("spam", Value("failed"));
    set("error", error != nullptr ? Value(error) : Value());
}

} // namespace Email

// DMARC status: alignment under the public suffix list, the policy records it takes, and the DKIM and SPF results
// it is fed.
#include "dns/spfstatus.h"
#include "dns/wire.h"
#include "mime/authenticationresults.h"
#include "mime/dkimsignature.h"
#include "mime/dmarcstatus.h"
#include "mime/signaturestatus.h"
#include "written.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Norvander;
using Dns::DmarcRecord;
using Dns::Hostname;
using Mime::DmarcStatus;
using Mime::Status;

namespace
{

/// The records that a TXT answer with these texts at _dmarc.example.org gives.
Dns::DmarcRecords records(const std::vector<std::string> &texts)
{
    // With no texts the response carries no answers, which is how the tests get a domain without a
    // DMARC record.
    std::vector<Wire::Answer> answers;
    answers.reserve(texts.size());
    // Each text becomes a TXT record of its own, not a further string of one record; the case with
    // two policies depends on that to count two records.
    for (const std::string &text : texts)
        answers.push_back({ns_t_txt, Wire::strings({text})});
    // The owner name stays the same whatever From domain a test uses. Alignment depends on the
    // Hostname given to DmarcStatus, so these records also serve the tests with other From
    // domains.
    Wire::Response response("_dmarc.example.org", ns_t_txt, answers);
    Dns::DmarcRecords result;
    result.fill(response);
    return result;
}

// A status that has its one record but no results yet. With a usable record it starts at fail and
// turns to pass when an aligned DKIM or SPF pass is added.
DmarcStatus status(const std::string &record, const char *from = "example.org")
{
    return DmarcStatus(Hostname(from), records({record}));
}

/// A signature of the domain, with the outcome of its verification.
struct Signed
{
    // The domain goes into the d= tag, the part of the signature that alignment compares with the
    // From domain.
    explicit Signed(const std::string &domain)
        : text("v=1; a=rsa-sha256; d=" + domain + "; s=sel; h=from; bh=aGFzaA==; b=c2lnbmF0dXJl"),
          signature(text.data(), text.size(), false, false)
    {
    }
    // Nothing is verified here: the caller names the outcome, so one signature can serve as a
    // passed one in one case and as a failed one in the next.
    Mime::DkimStatus verified(const char *result) const { return Mime::DkimStatus(signature, result, nullptr); }

    // Must stay declared before signature: members are initialised in declaration order, and
    // signature is built from a pointer into this string.
    std::string text;
    Mime::DkimSignature signature;
};

// An SPF outcome set by hand, without evaluating a policy. Mind the order of the arguments: the
// HELO name comes before the envelope sender.
Dns::SpfStatus spf(const char *result, const char *helo, const char *sender)
{
    Dns::SpfStatus status(helo, sender);
    status.result(result);
    return status;
}

} // namespace

// Compares pairs of names in both modes. Strict wants the same name; relaxed wants the same
// organisational domain, which is one label more than the public suffix.
TEST(DmarcStatus, Alignment)
{
    // For example, shop.example.co.uk and mail.example.co.uk share the suffix co.uk and so the
    // organisation example.co.uk: relaxed holds, strict does not. For example.co.uk and
    // other.co.uk the organisations differ although both end in co.uk, so neither holds.
    struct
    {
        const char *name, *from, *domain;
        // Where strict is true relaxed is true as well. Under a top-level label that the list
        // lacks there is no organisation to share, so a.example.unlisted and b.example.unlisted do
        // not align even in relaxed mode, while two equal names still do.
        bool strict, relaxed;
    } cases[] = {
        {"the same name in other letter case", "example.org", "EXAMPLE.org", true, true},
        {"a subdomain of the From domain", "example.org", "mail.example.org", false, true},
        {"the From domain under the signing domain", "news.example.org", "example.org", false, true},
        {"two subdomains of one organisation", "a.example.org", "b.example.org", false, true},
        {"a second-level public suffix", "shop.example.co.uk", "mail.example.co.uk", false, true},
        {"two organisations under one public suffix", "example.co.uk", "other.co.uk", false, false},
        {"the public suffix itself", "example.co.uk", "co.uk", false, false},
        {"an unrelated domain", "example.org", "example.net", false, false},
        {"a look-alike that only ends the same", "example.org", "badexample.org", false, false},
        {"a top-level label the list lacks", "a.example.unlisted", "b.example.unlisted", false, false},
        {"one name under a top-level label the list lacks", "example.unlisted", "EXAMPLE.unlisted", true, true},
        {"an international name and its A-label form",
         "b\xc3\xbc"
         "cher.de",
         "mail.xn--bcher-kva.de", false, true},
        {"two registrants under an international suffix, in A-labels", "xn--85x722f.xn--55qx5d.cn",
         "other.xn--55qx5d.cn", false, false},
        {"two registrants under an international suffix, in both forms", "\xe9\xa3\x9f\xe7\x8b\xae.xn--55qx5d.cn",
         "other.\xe5\x85\xac\xe5\x8f\xb8.cn", false, false},
        {"one registrant under an international suffix, in both forms",
         "\xe9\xa3\x9f\xe7\x8b\xae.\xe5\x85\xac\xe5\x8f\xb8.cn", "mail.xn--85x722f.xn--55qx5d.cn", false, true},
        {"an empty name", "example.org", "", false, false},
    };
    for (auto &c : cases)
    {
        // No record is needed: aligned() takes the mode as an argument and answers from the From
        // domain even when the status is a permerror.
        DmarcStatus dmarc(Hostname(c.from), records({}));
        EXPECT_EQ(dmarc.aligned(Hostname(c.domain), DmarcRecord::strict), c.strict) << c.name;
        EXPECT_EQ(dmarc.aligned(Hostname(c.domain), DmarcRecord::relaxed), c.relaxed) << c.name;
    }
    // The international name in the table is paired with a subdomain, so strict fails there; this
    // pair shows that the UTF-8 form and the A-label form of one name count as equal in strict
    // mode. The literal is split because a hex escape takes in each hex digit that follows, and
    // the "c" of "cher" is one.
    EXPECT_TRUE(DmarcStatus(Hostname("b\xc3\xbc"
                                     "cher.de"),
                            records({}))
                    .aligned(Hostname("xn--bcher-kva.de"), DmarcRecord::strict));
}

// Reads records without feeding any DKIM or SPF result. A usable record therefore gives fail with
// no reason, while none or more than one gives permerror with a reason.
TEST(DmarcStatus, PolicyRecords)
{
    using Policy = DmarcStatus::Policy;
    struct
    {
        const char *name;
        // The texts of the TXT answer, one record each. A text that starts with v=DMARC1 but has
        // no p tag, such as "v=DMARC1; pct=10", does not count as a DMARC record.
        std::vector<std::string> texts;
        const char *result, *reason;
        // The defaults are what the status reports when no record is usable, or when the record
        // leaves the tag out; cases list just what differs from them.
        Policy policy = Policy::unset, subpolicy = Policy::unset;
        DmarcRecord::Type adkim = DmarcRecord::relaxed, aspf = DmarcRecord::relaxed;
        DmarcStatus::Failure failure = DmarcStatus::Failure::all;
    } cases[] = {
        {"no record", {}, Status::permerror, "No DMARC records found for domain"},
        {"only TXT records of other kinds",
         {"v=spf1 -all", "v=DMARC1; pct=10"},
         Status::permerror,
         "No DMARC records found for domain"},
        {"two records",
         {"v=DMARC1; p=none", "v=DMARC1; p=reject"},
         Status::permerror,
         "More than one DMARC record found for domain"},
        {"one record among other TXT records",
         {"v=spf1 -all", "v=DMARC1; p=quarantine"},
         Status::fail,
         nullptr,
         Policy::quarantine,
         Policy::quarantine},
        {"every tag",
         {"v=DMARC1; p=reject; sp=none; adkim=s; aspf=s; fo=1; pct=20; rua=mailto:r@example.org"},
         Status::fail,
         nullptr,
         Policy::reject,
         Policy::none,
         DmarcRecord::strict,
         DmarcRecord::strict,
         DmarcStatus::Failure::any},
        {"strict SPF only, failure option s",
         {"v=DMARC1; p=none; aspf=s; fo=s"},
         Status::fail,
         nullptr,
         Policy::none,
         Policy::none,
         DmarcRecord::relaxed,
         DmarcRecord::strict,
         DmarcStatus::Failure::spf},
    };
    for (auto &c : cases)
    {
        DmarcStatus dmarc(Hostname("example.org"), records(c.texts));
        EXPECT_EQ(dmarc.result(), c.result) << c.name;
        // EXPECT_STREQ takes null pointers: a nullptr in the table demands that reason() is null,
        // and an empty string would not match it.
        EXPECT_STREQ(dmarc.reason(), c.reason) << c.name;
        EXPECT_EQ(dmarc.policy(), c.policy) << c.name;
        // Without an sp tag the subdomain policy follows p: p=quarantine alone gives quarantine
        // for both, while p=reject with sp=none keeps the two apart.
        EXPECT_EQ(dmarc.subpolicy(), c.subpolicy) << c.name;
        EXPECT_EQ(dmarc.adkim(), c.adkim) << c.name;
        EXPECT_EQ(dmarc.aspf(), c.aspf) << c.name;
        // The failure option is compared just for cases that expect a policy, since without a
        // usable record there is no fo tag or default to speak of.
        if (c.policy != Policy::unset)
        {
            EXPECT_EQ(dmarc.failure(), c.failure) << c.name;
        }
    }
}

// The SPF cases also show which name is compared. A sender with a domain decides, and the HELO
// name steps in when the sender is empty or has no domain, as with "postmaster". A sender domain
// that is no valid host name fails outright, even though the HELO name mx.example.org would align.
TEST(DmarcStatus, FedResults)
{
    // The lambdas in the table capture these by reference, so they have to be declared before it
    // and live until the loop has run.
    Signed sub("mail.example.org"), other("example.net");
    struct
    {
        const char *name;
        std::string record;
        // The steps run in the order listed, on one status, so a case can show what a later result
        // does to an earlier one.
        std::vector<std::function<void(DmarcStatus &)>> feed;
        const char *result, *reason;
    } cases[] = {
        {"strict DKIM, signed by a subdomain",
         "v=DMARC1; p=reject; adkim=s",
         {[&](DmarcStatus &d) { d.add(sub.verified(Status::pass)); }},
         Status::fail,
         "Valid dkim signature encoutered, but domains are not aligned"},
        {"relaxed DKIM, signed by a subdomain",
         "v=DMARC1; p=reject",
         {[&](DmarcStatus &d) { d.add(sub.verified(Status::pass)); }},
         Status::pass,
         nullptr},
        {"DKIM of an unrelated domain",
         "v=DMARC1; p=reject",
         {[&](DmarcStatus &d) { d.add(other.verified(Status::pass)); }},
         Status::fail,
         "Valid dkim signature encoutered, but domains are not aligned"},
        {"a failed DKIM signature of the From domain",
         "v=DMARC1; p=reject",
         {[&](DmarcStatus &d) { d.add(sub.verified(Status::fail)); }},
         Status::fail,
         "Dkim signature did not validate"},
        {"relaxed SPF, sender of a sibling domain",
         "v=DMARC1; p=none",
         {[](DmarcStatus &d) { d.add(spf("pass", "mx.example.net", "bounce@lists.example.org")); }},
         Status::pass,
         nullptr},
        {"strict SPF, sender of a subdomain",
         "v=DMARC1; p=none; aspf=s",
         {[](DmarcStatus &d) { d.add(spf("pass", "mx.example.net", "bounce@lists.example.org")); }},
         Status::fail,
         "Spf validated, but domains are not aligned"},
        {"strict SPF, no sender: the HELO name aligns",
         "v=DMARC1; p=none; aspf=s",
         {[](DmarcStatus &d) { d.add(spf("pass", "EXAMPLE.ORG", "")); }},
         Status::pass,
         nullptr},
        {"no sender and an unrelated HELO name",
         "v=DMARC1; p=none",
         {[](DmarcStatus &d) { d.add(spf("pass", "mx.example.net", "postmaster")); }},
         Status::fail,
         "Spf validated, but domains are not aligned"},
        {"SPF that did not pass",
         "v=DMARC1; p=none",
         {[](DmarcStatus &d) { d.add(spf("softfail", "mx.example.org", "a@example.org")); }},
         Status::fail,
         "Spf did not validate"},
        {"a sender domain that is no host name",
         "v=DMARC1; p=none",
         {[](DmarcStatus &d) { d.add(spf("pass", "mx.example.org", "a@\xff\xfe.example.org")); }},
         Status::fail,
         "Invalid domain, spf did not validate"},
        {"a pass stays, the reason tells the last failure",
         "v=DMARC1; p=reject",
         {[&](DmarcStatus &d) { d.add(sub.verified(Status::pass)); },
          [&](DmarcStatus &d) { d.add(sub.verified(Status::fail)); }},
         Status::pass,
         "Dkim signature did not validate"},
        {"a failure first, then an aligned SPF pass",
         "v=DMARC1; p=reject",
         {[&](DmarcStatus &d) { d.add(other.verified(Status::pass)); },
          [](DmarcStatus &d) { d.add(spf("pass", "mx.example.org", "a@example.org")); }},
         Status::pass,
         "Valid dkim signature encoutered, but domains are not aligned"},
    };
    for (auto &c : cases)
    {
        DmarcStatus dmarc = status(c.record);
        for (auto &feed : c.feed)
            feed(dmarc);
        // Result and reason are checked apart because they move independently. A pass from
        // mail.example.org followed by a failed signature leaves the result at pass but sets the
        // reason to "Dkim signature did not validate"; a failure before the pass keeps its reason
        // too.
        EXPECT_EQ(dmarc.result(), c.result) << c.name;
        EXPECT_STREQ(dmarc.reason(), c.reason) << c.name;
    }

    // Without a usable record the status takes no further input.
    DmarcStatus none(Hostname("example.org"), records({}));
    // With a usable record this aligned pass would turn the result to pass, and the SPF failure
    // after it would replace the reason. Here both the permerror and its first reason must remain.
    none.add(sub.verified(Status::pass));
    none.add(spf("fail", "mx.example.org", "a@example.org"));
    EXPECT_EQ(none.result(), Status::permerror);
    EXPECT_STREQ(none.reason(), "No DMARC records found for domain");
}

// Checks the header text written for a pass, a fail and a permerror.
TEST(DmarcStatus, AuthenticationResultsEntry)
{
    Signed own("example.org");
    // The From domain is given in UTF-8, while header.from is expected in its A-label form.
    DmarcStatus passed = status("v=DMARC1; p=reject", "b\xc3\xbc"
                                                      "cher.de");
    passed.add(Signed("mail.xn--bcher-kva.de").verified(Status::pass));
    // This failure sets a reason on a status that has already passed. The expected text has no
    // reason for the dmarc=pass entry, so a reason is written for the other results but not for a
    // pass.
    passed.add(own.verified(Status::fail));
    DmarcStatus failed = status("v=DMARC1; p=reject");
    failed.add(spf("fail", "mx.example.org", "a@example.org"));
    Mime::AuthenticationResults results("mx.example");
    // The entries are written in the order they are added, separated by semicolons after the
    // server name.
    results.add(passed).add(failed).add(DmarcStatus(Hostname("example.org"), records({})));
    EXPECT_EQ(written(results), "mx.example; dmarc=pass header.from=xn--bcher-kva.de; dmarc=fail "
                                "reason=\"Spf did not validate\" header.from=example.org; dmarc=permerror "
                                "reason=\"No DMARC records found for domain\" header.from=example.org");
}

// DKIM key and DMARC policy lookups through the DNS layer, against a scripted server on 127.0.0.75.
#include "dns/context.h"
#include "dns/spfstatus.h"
#include "foundation/filter/string.h"
#include "mime/authenticationresults.h"
#include "mime/capabilities.h"
#include "mime/dkimheader.h"
#include "mime/dkimserver.h"
#include "mime/dkimsignatures.h"
#include "mime/dmarcstatus.h"
#include "mime/object.h"
#include "mime/signaturestatus.h"
#include "openssl/publickey.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>

using namespace Norvander;

namespace
{
// The variable exists for its initialiser: the environment has to be registered before
// RUN_ALL_TESTS, which then sets it up ahead of the first test. GoogleTest owns the object and
// deletes it.
const auto *environment = ::testing::AddGlobalTestEnvironment(new DkimServer("127.0.0.75"));

/// A message of example.org signed with the server's key under each selector in turn, as it is sent.
std::string signedMessage(std::initializer_list<const char *> selectors)
{
    std::string pem = DkimServer::key().pem();
    std::string text = "From: a@example.org\r\nSubject: s\r\n\r\nbody\r\n";
    Mime::Object object(text.data(), text.size());
    // Each round puts its signature above the earlier ones, so the selectors end up in reverse
    // order in the header.
    for (const char *selector : selectors)
    {
        Mime::DkimKey key(Dns::Hostname("example.org"), selector, pem.c_str(), nullptr, false);
        // ASSERT macros need a function that returns void, so a failed signing is thrown and fails
        // the test that asked for it.
        if (!Mime::sign(object, Mime::Capabilities::standard(), key, 0, false, Mime::Canonicalization("")))
            throw std::runtime_error(std::string("cannot sign for ") + selector);
    }
    std::string written;
    Filter::String sink(&written);
    object.encode(Mime::Capabilities::standard(), &sink, false);
    return written;
}

TEST(DkimLookupTest, OutcomesOfTheLookup)
{
    struct Case
    {
        // EXPECT_STREQ takes null as equal to null only, so a pass must leave no reason at all,
        // not even an empty one.
        const char *selector, *status, *reason;
    } cases[] = {
        {"ok", Mime::Status::pass, nullptr},
        {"servfail", Mime::Status::temperror, "Temporary exception fetching DNS"},
        {"silent", Mime::Status::temperror, "Temporary exception fetching DNS"},
        {"missing", Mime::Status::permerror, "Permanent error fetching DNS"},
    };
    Dns::Context context;
    for (const Case &c : cases)
    {
        std::string written = signedMessage({c.selector});
        Mime::Object received(written.data(), written.size());
        Mime::DkimSignatures all(received);
        ASSERT_EQ(all.signatures.size(), 1u);
        // The outcome is read right after the constructor, so the key lookup has to end inside it,
        // also when it ends in an error.
        Mime::DkimStatus status(context, received, *all.signatures.front());
        EXPECT_EQ(status.status, c.status) << c.selector;
        EXPECT_STREQ(status.reason, c.reason) << c.selector;
    }
}
} // namespace

// The DMARC status asks for the policy of the From domain itself, and tells apart what the lookup ended in.
TEST(DmarcLookupTest, OutcomesOfTheLookup)
{
    // The first row is a plain fail without a reason: its policy was found, but no SPF or DKIM
    // result has been added that could pass. The permerror rows have no usable record, and
    // temperror marks a lookup that may succeed later.
    struct
    {
        const char *from, *result, *reason;
    } cases[] = {
        {"one.example.org", Mime::Status::fail, nullptr},
        {"two.example.org", Mime::Status::permerror, "More than one DMARC record found for domain"},
        {"other.example.org", Mime::Status::permerror, "No DMARC records found for domain"},
        {"empty.example.org", Mime::Status::permerror, "Could not retrieve dmarc record"},
        {"missing.example.org", Mime::Status::permerror, "Could not retrieve dmarc record"},
        // no fallback to the organisational domain's record
        {"sub.one.example.org", Mime::Status::permerror, "Could not retrieve dmarc record"},
        {"servfail.example.org", Mime::Status::temperror, "Temporary exception fetching DNS"},
        {"silent.example.org", Mime::Status::temperror, "Temporary exception fetching DNS"},
    };
    Dns::Context context;
    for (auto &c : cases)
    {
        Mime::DmarcStatus status(context, Dns::Hostname(c.from));
        EXPECT_EQ(status.result(), c.result) << c.from;
        EXPECT_STREQ(status.reason(), c.reason) << c.from;
    }
    // The upper-case name must find the same record as one.example.org in the table.
    Mime::DmarcStatus one(context, Dns::Hostname("ONE.example.org"));
    EXPECT_EQ(one.policy(), Mime::DmarcStatus::Policy::reject);
    EXPECT_EQ(one.subpolicy(), Mime::DmarcStatus::Policy::quarantine);
    EXPECT_EQ(one.adkim(), Dns::DmarcRecord::strict);
    // The sender's domain equals the From domain, but this status is built from two names only,
    // and a matching domain alone must not turn the fail into a pass.
    one.add(Dns::SpfStatus("mx.example.net", "bounce@one.example.org"));
    EXPECT_EQ(one.result(), Mime::Status::fail);
}

// Authentication-Results verifies every signature of a message on the spot, with blocking key lookups.
TEST(DkimLookupTest, AuthenticationResultsOfTheSignatures)
{
    // Signed in this order, ok lies above servfail and so becomes items[0] below. The failed
    // lookup of one signature must not disturb the verdict of the other.
    std::string written = signedMessage({"servfail", "ok"});
    Mime::Object received(written.data(), written.size());
    Mime::DkimSignatures all(received);
    ASSERT_EQ(all.signatures.size(), 2u);

    Dns::Context context;
    Mime::AuthenticationResults results("mx.example");
    results.add(context, received, all);
    ASSERT_EQ(results.items.size(), 2u);
    // the newest signature (on top) first
    EXPECT_EQ(results.items[0].result, "pass");
    EXPECT_EQ(results.items[0].reason, "");
    EXPECT_EQ(results.items[1].result, "temperror");
    EXPECT_EQ(results.items[1].reason, "Temporary exception fetching DNS");
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(results.items[i]["header.i"], "@example.org");
        // Both items have the same header.i, so the first eight characters of b= are what ties an
        // item to its signature.
        EXPECT_EQ(results.items[i]["header.b"], all.signatures[i]->signature().substr(0, 8));
    }
}

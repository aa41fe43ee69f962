// DKIM key lookups through the DNS layer, against a scripted server on 127.0.0.75.
#include "dns/context.h"
#include "foundation/filter/string.h"
#include "mime/capabilities.h"
#include "mime/dkimheader.h"
#include "mime/dkimserver.h"
#include "mime/dkimsignatures.h"
#include "mime/object.h"
#include "mime/signaturestatus.h"
#include "openssl/publickey.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace Norvander;

namespace
{
const auto *environment = ::testing::AddGlobalTestEnvironment(new DkimServer("127.0.0.75"));

TEST(DkimLookupTest, OutcomesOfTheLookup)
{
    std::string pem = DkimServer::key().pem();
    struct Case
    {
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
        std::string text = "From: a@example.org\r\nSubject: s\r\n\r\nbody\r\n";
        Mime::Object object(text.data(), text.size());
        Mime::DkimKey key(Dns::Hostname("example.org"), c.selector, pem.c_str(), nullptr, false);
        ASSERT_TRUE(Mime::sign(object, Mime::Capabilities::standard(), key, 0, false, Mime::Canonicalization("")));
        std::string written;
        Filter::String sink(&written);
        object.encode(Mime::Capabilities::standard(), &sink, false);
        Mime::Object received(written.data(), written.size());
        Mime::DkimSignatures all(received);
        ASSERT_EQ(all.signatures.size(), 1u);
        Mime::DkimStatus status(context, received, *all.signatures.front());
        EXPECT_EQ(status.status, c.status) << c.selector;
        EXPECT_STREQ(status.reason, c.reason) << c.selector;
    }
}
} // namespace

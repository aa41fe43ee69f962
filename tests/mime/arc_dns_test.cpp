// ARC key lookups and sealing with a DNS context, against the scripted key server on 127.0.0.77.
#include "dns/context.h"
#include "foundation/filter/string.h"
#include "mime/arcpublickeys.h"
#include "mime/arcsignatures.h"
#include "mime/arcsigndata.h"
#include "mime/arcstatus.h"
#include "mime/authenticationresults.h"
#include "mime/capabilities.h"
#include "mime/dkimkey.h"
#include "mime/dkimserver.h"
#include "mime/object.h"

#include <gtest/gtest.h>

#include <string>

using namespace Norvander;

namespace
{
const auto *environment = ::testing::AddGlobalTestEnvironment(new DkimServer("127.0.0.77"));

Mime::DkimKey key(const char *selector)
{
    std::string pem = DkimServer::key().pem();
    return Mime::DkimKey(Dns::Hostname("example.org"), selector, pem.c_str(), nullptr, false);
}

std::string written(const Mime::Object &object)
{
    std::string text;
    Filter::String sink(&text);
    object.encode(Mime::Capabilities::standard(), &sink, false);
    return text;
}

/// One hop that stamps its own results and seals them by its service identifier, the chain checked over DNS.
std::string hop(const Dns::Context &context, const std::string &text, const char *selector, const char *service)
{
    std::string stamped =
        std::string("Authentication-Results: ") + service + "; spf=pass smtp.mailfrom=a@example.org\r\n" + text;
    Mime::Object object(stamped.data(), stamped.size());
    EXPECT_TRUE(Mime::resign(object, context, Mime::Capabilities::standard(), key(selector), service, 0, false));
    return written(object);
}

const char *const message = "From: Alice <alice@example.org>\r\nTo: bob@example.net\r\nSubject: s\r\n\r\nbody\r\n";

TEST(ArcLookupTest, ChainsSealedAndValidatedOverDns)
{
    Dns::Context context;
    std::string text = message;
    for (const char *service : {"one.example", "two.example", "three.example"})
        text = hop(context, text, "ok", service);
    Mime::Object object(text.data(), text.size());
    Mime::ArcSignatures chain(object);
    ASSERT_EQ(chain.seals.size(), 3u);
    EXPECT_EQ(chain.error, "");
    // every signature names the same key: one lookup, one record set
    Mime::ArcPublicKeys keys(context, chain);
    EXPECT_EQ(keys.records.size(), 1u);
    EXPECT_TRUE(keys.errors.empty());
    EXPECT_TRUE(keys.pending.empty());
    Mime::ArcStatus status(object, chain, keys);
    EXPECT_EQ(status.status, Mime::cvpass);
}

TEST(ArcLookupTest, KeysThatCannotBeHad)
{
    Dns::Context context;
    struct Case
    {
        const char *selector, *message;
        bool temporary;
    } cases[] = {
        {"servfail", "Temporary exception fetching DNS", true},
        {"silent", "Temporary exception fetching DNS", true},
        {"missing", "Permanent error fetching DNS", false},
    };
    for (const Case &c : cases)
    {
        // a first set whose key is fine, then one whose key cannot be had
        std::string text = hop(context, hop(context, message, "ok", "one.example"), c.selector, "two.example");
        Mime::Object object(text.data(), text.size());
        Mime::ArcSignatures chain(object);
        Mime::ArcPublicKeys keys(context, chain);
        ASSERT_EQ(keys.errors.size(), 1u) << c.selector;
        const auto &error = keys.errors.begin()->second;
        EXPECT_EQ(keys.errors.begin()->first.selector, c.selector);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.temporary, c.temporary);
        EXPECT_EQ(keys.records.size(), 1u);
        // the newest message signature names the key that failed, so it decides
        Mime::ArcStatus status(object, chain, keys);
        EXPECT_EQ(status.status, Mime::cvfail) << c.selector;
        EXPECT_EQ(status.reason, c.message);
        EXPECT_EQ(status.temporary, c.temporary);
        // and the next hop says so in its seal
        std::string next = hop(context, text, "ok", "three.example");
        Mime::Object sealed(next.data(), next.size());
        EXPECT_NE(sealed.header.get("ARC-Seal").string().find("cv=fail;"), std::string::npos) << c.selector;
    }
}
} // namespace

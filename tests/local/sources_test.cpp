// Sending sides and destinations of settings, from their column texts.
#include "local/groupdatabase.h"

#include "dns/gaiexception.h"
#include "local/source.h"
#include "local/target.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Local::Source;
using LocalTest::text;

namespace
{

struct Expected
{
    int pool;
    const char *ip;
};

// The expected empty() is derived rather than listed: a source is empty when it has neither a pool
// nor an address. Pool 0 therefore counts as a source.
void expect(const Source &source, const Expected &expected, const std::string &what)
{
    EXPECT_EQ(source.pool, expected.pool) << what;
    EXPECT_EQ(text(source.ip), expected.ip) << what;
    EXPECT_EQ(source.empty(), expected.pool == -1 && !source.hasAddress()) << what;
}

} // namespace

TEST(Source, OneTextIsAPoolIdOrAnAddress)
{
    const struct
    {
        const char *text;
        Expected expected;
    } cases[] = {
        {"17", {17, "0.0.0.0"}},          {"", {-1, "0.0.0.0"}},
        {"-1", {-1, "0.0.0.0"}},          {"0", {0, "0.0.0.0"}},
        {"192.0.2.7", {-1, "192.0.2.7"}}, {"2001:db8::7", {-1, "2001:db8::7"}},
    };
    for (const auto &c : cases)
        expect(Source(c.text), c.expected, c.text);
    EXPECT_TRUE(Source("").empty());
    EXPECT_TRUE(Source("-1").empty());
    EXPECT_TRUE(Source("192.0.2.7").hasAddress());
    // A text that is no number is treated as an address, so the error comes from the address
    // parser.
    EXPECT_THROW(Source("mail"), Norvander::Dns::GaiException);
}

TEST(Source, PoolAndAddressTexts)
{
    const struct
    {
        // The address is looked at first; the pool text matters only when the address is empty or
        // an any address.
        const char *pool, *address;
        Expected expected;
        const char *what;
    } cases[] = {
        {"", "0.0.0.0", {-1, "0.0.0.0"}, "the any address names nothing"},
        {"", "", {-1, "0.0.0.0"}, "both empty"},
        {"5", "192.0.2.7", {-1, "192.0.2.7"}, "an address beats a pool"},
        {"x", "192.0.2.7", {-1, "192.0.2.7"}, "and the pool text is not read"},
        {"4", "0.0.0.0", {4, "0.0.0.0"}, "a pool beside the any address"},
        {"-1", "::", {-1, "::"}, "the IPv6 any address names nothing either"},
        {"0", "", {0, "0.0.0.0"}, "the default pool"},
    };
    for (const auto &c : cases)
        expect(Source(c.pool, c.address), c.expected, c.what);
    EXPECT_TRUE(Source("-1", "::").empty());

    // Only the plain decimal form counts. A lenient parser would read "07" or " 7" as 7, and
    // 99999999999 does not fit a 32-bit int.
    for (const char *pool : {"abc", "07", "+7", " 7", "7 ", "99999999999"})
    {
        try
        {
            // The empty address forces the pool text to be read.
            Source source(pool, "");
            ADD_FAILURE() << pool << " was taken as pool " << source.pool;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_EQ(error.what(), "source " + std::string(pool) + " could not be parsed as pool ID");
        }
    }
    // A valid pool does not make up for an unreadable address.
    EXPECT_THROW(Source("5", "mail"), Norvander::Dns::GaiException);
}

TEST(Target, AnAddressElseADomain)
{
    // An empty text is neither kind, so both checks must be false.
    Local::Target none("");
    EXPECT_FALSE(none.hasDomain());
    EXPECT_FALSE(none.hasAddress());

    Local::Target address("2001:db8::1");
    EXPECT_TRUE(address.hasAddress());
    EXPECT_FALSE(address.hasDomain());

    Local::Target domain("Example.COM");
    EXPECT_TRUE(domain.hasDomain());
    EXPECT_FALSE(domain.hasAddress());
    // The spelling is kept, capitals included.
    EXPECT_STREQ(domain.hostname.ascii(), "Example.COM");
}

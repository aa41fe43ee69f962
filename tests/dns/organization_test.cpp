// Organisational domains under the embedded public suffix list, and the checks
// that Debian's publicsuffix package ships with the list.
#include "dns/hostname.h"
#include "dns/organization.h"
#include "dns/publicsuffixes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <strings.h>

using Norvander::Dns::Hostname;
using Norvander::Dns::Organization;
using Norvander::Dns::PublicSuffixes;

namespace
{

// One argument of a check: null, or the text between quotes; `at` moves past it.
std::optional<std::string> argument(const std::string &line, size_t &at)
{
    while (at < line.size() && (line[at] == ' ' || line[at] == ',' || line[at] == '('))
        ++at;
    if (line.compare(at, 4, "null") == 0)
    {
        at += 4;
        return std::nullopt;
    }
    const size_t end = line.find('\'', at + 1);
    std::string text = line.substr(at + 1, end - at - 1);
    at = end + 1;
    return text;
}

// The organisational domain in UTF-8, or none.
std::optional<std::string> organization(const char *name)
{
    try
    {
        return std::string(Organization(name).utf8());
    }
    catch (const std::runtime_error &)
    {
        return std::nullopt;
    }
}

std::string show(const std::optional<std::string> &value)
{
    return value ? *value : "null";
}

} // namespace

TEST(PublicSuffixes, SuffixAndOrganization)
{
    const auto &list = PublicSuffixes::instance();
    const struct
    {
        const char *name;
        const char *suffix;       // null: no rule applies
        const char *organization; // null: none
    } cases[] = {
        {"x.y.co.uk", "co.uk", "y.co.uk"},
        {"co.uk", "co.uk", nullptr},
        {"a.b.c.com", "com", "c.com"},
        {"A.B.COM", "com", "B.COM"},  // the case of the given name
        {"x.y.ck", "y.ck", "x.y.ck"}, // wildcard rule *.ck
        {"y.ck", "y.ck", nullptr},
        {"www.ck", "ck", "www.ck"}, // exception rule !www.ck
        {"city.kawasaki.jp", "kawasaki.jp", "city.kawasaki.jp"},
        {"a.city.kawasaki.jp", "kawasaki.jp", "city.kawasaki.jp"},
        {"example.nosuchtld", nullptr, nullptr}, // no default rule
        {"a..example.com", nullptr, nullptr},    // an empty label ends the splitting
        {".example.com", "com", nullptr},
        {"example.com.", nullptr, nullptr}, // a trailing dot stays on the last label
        {"*.b.com", "com", "b.com"},        // a pattern keeps its star in front
        {"*.ck", "*.ck", "*.ck"},
        // of two wildcard rules that match (*.customer-oci.com, *.oci.customer-oci.com) the longer prevails
        {"host.x.oci.customer-oci.com", "x.oci.customer-oci.com", "host.x.oci.customer-oci.com"},
        {"x.oci.customer-oci.com", "x.oci.customer-oci.com", nullptr},
        {"host.y.customer-oci.com", "y.customer-oci.com", "host.y.customer-oci.com"},
        {"食狮.公司.cn", "公司.cn", "食狮.公司.cn"},
        {"xn--85x722f.xn--55qx5d.cn", "xn--55qx5d.cn", "xn--85x722f.xn--55qx5d.cn"}, // the rule in A-labels
        {"WWW.XN--85X722F.XN--55QX5D.CN", "xn--55qx5d.cn", "XN--85X722F.XN--55QX5D.CN"},
        {"", nullptr, nullptr},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.name);
        const char *suffix = list.suffix(row.name);
        const char *found = list.organization(row.name);
        EXPECT_EQ(suffix == nullptr ? "null" : suffix, std::string(row.suffix == nullptr ? "null" : row.suffix));
        EXPECT_EQ(found == nullptr ? "null" : found,
                  std::string(row.organization == nullptr ? "null" : row.organization));
        // The organisational domain is a pointer into the name.
        if (found != nullptr)
        {
            EXPECT_TRUE(found >= row.name && found < row.name + strlen(row.name));
        }
    }
    EXPECT_TRUE(list.match("city.kawasaki.jp")->exception());
    EXPECT_EQ(list.match("nothing.nosuchtld"), nullptr);
}

TEST(Organization, Failures)
{
    const struct
    {
        const char *name;
        const char *message;
    } cases[] = {{nullptr, "null domain"}, {"co.uk", "No organization found"}, {"nosuchtld", "No organization found"}};
    for (const auto &row : cases)
    {
        try
        {
            Organization organization(row.name);
            ADD_FAILURE() << row.message;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), row.message);
        }
    }
    const Organization organization("www.xn--mller-kva.de");
    EXPECT_STREQ(organization.utf8(), "müller.de");
    EXPECT_STREQ(organization.ascii(), "xn--mller-kva.de");
}

// A name has one organisational domain whether it is written in U-labels or in A-labels: DNS, certificates and DKIM
// d= values carry the latter. Relaxed DMARC alignment compares these domains, and a certificate wildcard may not stand
// directly over a public suffix.
TEST(Organization, SameInBothFormsOfAName)
{
    const struct
    {
        const char *utf8;
        const char *ascii;
        const char *organization; // UTF-8; null: none
    } cases[] = {
        {"食狮.公司.cn", "xn--85x722f.xn--55qx5d.cn", "食狮.公司.cn"},
        {"www.食狮.公司.cn", "www.xn--85x722f.xn--55qx5d.cn", "食狮.公司.cn"},
        {"公司.cn", "xn--55qx5d.cn", nullptr}, // a public suffix itself
        {"user.中国", "user.xn--fiqs8s", "user.中国"},
        {"mail.user.中国", "mail.user.xn--fiqs8s", "user.中国"},
        {"中国", "xn--fiqs8s", nullptr},
        {"a.b.個人.香港", "a.b.xn--gmqw5a.xn--j6w193g", "b.個人.香港"}, // two international labels in the rule
        {"個人.香港", "xn--gmqw5a.xn--j6w193g", nullptr},
        {"shop.рф", "shop.xn--p1ai", "shop.рф"},
        {"x.y.岡山.jp", "x.y.xn--rht3d.jp", "y.岡山.jp"},
        {"*.公司.cn", "*.xn--55qx5d.cn", "*.公司.cn"}, // a pattern keeps its star: directly over the suffix
        {"*.食狮.公司.cn", "*.xn--85x722f.xn--55qx5d.cn", "食狮.公司.cn"},
    };
    for (const auto &row : cases)
    {
        for (const char *name : {row.utf8, row.ascii})
        {
            EXPECT_EQ(show(organization(name)),
                      show(row.organization ? std::optional<std::string>(row.organization) : std::nullopt))
                << name;
            if (row.organization != nullptr && name == row.ascii)
            {
                EXPECT_STREQ(Organization(name).ascii(), Hostname(row.organization).ascii()) << name;
            }
        }
    }
    // what relaxed alignment asks: the same organisation, or two registrants under one public suffix
    const struct
    {
        const char *a, *b;
        bool same;
    } pairs[] = {
        {"mail.xn--85x722f.xn--55qx5d.cn", "食狮.公司.cn", true},
        {"mail.xn--85x722f.xn--55qx5d.cn", "news.xn--85x722f.xn--55qx5d.cn", true},
        {"xn--85x722f.xn--55qx5d.cn", "other.xn--55qx5d.cn", false},
        {"xn--85x722f.xn--55qx5d.cn", "other.公司.cn", false},
        {"a.user.xn--fiqs8s", "b.user.中国", true},
        {"user.xn--fiqs8s", "other.xn--fiqs8s", false},
    };
    for (const auto &pair : pairs)
        EXPECT_EQ(strcasecmp(Organization(pair.a).ascii(), Organization(pair.b).ascii()) == 0, pair.same)
            << pair.a << " ~ " << pair.b;
}

// The list's own checks, except where this system decides otherwise.
TEST(Organization, ChecksOfThePublicSuffixPackage)
{
    const std::map<std::string, std::optional<std::string>> decided = {
        // The domain keeps the letter case of the given name.
        {"example.COM", "example.COM"},
        {"WwW.example.COM", "example.COM"},
        // No default rule: an unlisted top-level domain has no organisational domain.
        {"example.example", std::nullopt},
        {"b.example.example", std::nullopt},
        {"a.b.example.example", std::nullopt},
    };
    const char *path = "/usr/share/doc/publicsuffix/examples/test_psl.txt";
    std::ifstream checks(path);
    ASSERT_TRUE(checks) << path << " is missing: install Debian's publicsuffix package (scripts/install-deps)";
    const std::string call = "checkPublicSuffix(";
    size_t count = 0, applied = 0;
    for (std::string line; std::getline(checks, line);)
    {
        if (line.rfind(call, 0) != 0) continue;
        ++count;
        size_t at = call.size();
        const auto input = argument(line, at);
        auto expected = argument(line, at);
        // The expected domains in A-labels compare by their UTF-8 form.
        if (expected) expected = std::string(Hostname(expected->c_str()).utf8());
        if (auto found = input ? decided.find(*input) : decided.end(); found != decided.end())
        {
            expected = found->second;
            ++applied;
        }
        EXPECT_EQ(show(organization(input ? input->c_str() : nullptr)), show(expected)) << line;
    }
    EXPECT_GE(count, 70u);
    EXPECT_EQ(applied, decided.size());
}

// The error rules group against real tables.
#include "local/groupdatabase.h"

#include "dns/gaiexception.h"
#include "local/errors.h"

#include <gtest/gtest.h>

#include <stdexcept>

using LocalTest::GroupDatabase;
using LocalTest::text;
using Norvander::Dns::Hostname;
using Norvander::Dns::IpAddress;

namespace
{

class ErrorsTest : public GroupDatabase
{
protected:
    /// `pool` and `enabled` are SQL literals, so that a test can store null or a text.
    void rule(int id, int server, const std::string &pool, const std::string &localip, const std::string &domain,
              const std::string &tag, const std::string &enabled = "1")
    {
        exec("insert into errors (id, server, pool_id, localip, domain, tag, code, extended, description, "
             "occurrences, enabled) values (" +
             std::to_string(id) + ", " + std::to_string(server) + ", " + pool + ", '" + localip + "', '" + domain +
             "', '" + tag + "', 550, '5.7.1', 'blocked " + std::to_string(id) + "', " + std::to_string(id * 10) + ", " +
             enabled + ")");
    }
};

class Collected : public Local::Errors::Extractor
{
public:
    void process(const std::string &tag, const Local::Error &rule) override
    {
        lines.push_back(std::to_string(rule.id) + (tag.empty() ? "" : " " + tag));
    }
    std::vector<std::string> lines;
};

template <typename... Key> std::vector<std::string> extracted(const Local::Errors &errors, const Key &...key)
{
    Collected collected;
    errors.extract(key..., &collected);
    return collected.lines;
}

using Lines = std::vector<std::string>;

// An international label whose ASCII form is longer than a label may be.
const std::string toolong = "\xc3\xa9" + std::string(63, 'a') + ".test";

TEST_P(ErrorsTest, FilesEveryRuleUnderOneScope)
{
    // This server is 7.
    rule(1, 0, "-1", "", "", "");
    rule(2, 7, "3", "192.0.2.1", "", ""); // the address beats the pool
    rule(3, 7, "4", "0.0.0.0", "", "");   // the any address names no address
    rule(4, 7, "-1", "::", "", "");       // nor does the IPv6 one
    rule(5, 7, "0", "", "", "");          // the default pool
    // An empty pool_id is no pool; only SQLite keeps an empty text in the column.
    rule(6, 7, sqlite() ? "''" : "-1", "", "", "");
    rule(7, 7, "-1", "", "Example.com", "t1");
    rule(8, 0, "-1", "", "example.COM", "t2"); // the same key as 7
    rule(9, 7, "3", "", "example.com", "");
    rule(10, 7, "-1", "192.0.2.1", "example.org", "");
    rule(11, 8, "-1", "", "", ""); // another server
    rule(12, 7, "-1", "", "", "", "0");
    rule(13, 7, "5", "", "", "a", "2");
    rule(14, 7, "-1", "", "", "", sqlite() ? "''" : "0");
    rule(15, 7, "5", "", "", "b");
    rule(16, 7, "-1", "", toolong, "");
    rule(17, 7, "-1", "", "", "", "1");

    LocalTest::Warnings warnings;
    Local::Errors errors(*db, identifier());
    EXPECT_EQ(warnings.lines(),
              Lines{"failed to parse forced error: hostname " + toolong + " could not be parsed, skipping."});

    EXPECT_EQ(extracted(errors), (Lines{"1", "4", "6", "17"}));
    EXPECT_EQ(extracted(errors, 0), Lines{"5"});
    EXPECT_EQ(extracted(errors, 3), Lines{}) << "rule 2 names an address";
    EXPECT_EQ(extracted(errors, 4), Lines{"3"});
    EXPECT_EQ(extracted(errors, 5), (Lines{"13 a", "15 b"}));
    EXPECT_EQ(extracted(errors, -1), Lines{});
    EXPECT_EQ(extracted(errors, IpAddress("192.0.2.1")), Lines{"2"});
    EXPECT_EQ(extracted(errors, IpAddress("0.0.0.0")), Lines{});
    EXPECT_EQ(extracted(errors, Hostname("EXAMPLE.com")), (Lines{"7 t1", "8 t2"}));
    EXPECT_EQ(extracted(errors, Hostname("example.org")), Lines{});
    EXPECT_EQ(extracted(errors, 3, Hostname("example.COM")), Lines{"9"});
    EXPECT_EQ(extracted(errors, 4, Hostname("example.com")), Lines{});
    EXPECT_EQ(extracted(errors, IpAddress("192.0.2.1"), Hostname("Example.Org")), Lines{"10"});
    EXPECT_EQ(extracted(errors, IpAddress("192.0.2.2"), Hostname("example.org")), Lines{});

    for (const char *name : {"eXample.com", "EXAMPLE.ORG"})
        EXPECT_TRUE(errors.contains(Hostname(name))) << name;
    EXPECT_FALSE(errors.contains(Hostname("example.net")));

    ASSERT_EQ(errors.rules().size(), 14u) << "the failed domain's rule is kept, unfiled";
    const auto &first = errors.rules().front();
    EXPECT_EQ(first.id, 1u);
    EXPECT_TRUE(first.cluster);
    EXPECT_EQ(first.code.type(), fjson_type_int);
    EXPECT_EQ(first.code.numeric(), 550);
    EXPECT_EQ(first.extended.type(), fjson_type_string);
    EXPECT_EQ(first.extended.str(), "5.7.1");
    EXPECT_EQ(first.description.str(), "blocked 1");
    EXPECT_EQ(first.occurrences, 10u);
    EXPECT_FALSE(std::next(errors.rules().begin())->cluster);
    EXPECT_EQ(errors.hash().count(), 14u);

    LocalTest::RecordingState state;
    errors.activate(&state);
    EXPECT_EQ(state.calls, (Lines{"domain Example.com", "domain example.COM", "enforce 192.0.2.1 example.org",
                                  "enforce pool 3 example.com"}));

    // Disabled rows leave no trace in the hash.
    auto before = errors.hash();
    exec("update errors set description = 'changed' where id in (12, 14)");
    EXPECT_EQ(Local::Errors(*db, identifier()).hash(), before);
    exec("update errors set description = 'changed' where id = 17");
    EXPECT_FALSE(Local::Errors(*db, identifier()).hash() == before);
}

TEST_P(ErrorsTest, RowsThatNameNoSourceFailTheLoad)
{
    rule(1, 7, "-1", "", "", "");
    rule(2, 7, "-1", "mail", "", "");
    EXPECT_THROW(Local::Errors(*db, identifier()), Norvander::Dns::GaiException);

    // Texts that an integer column cannot keep as written reach the group from SQLite;
    // stored as bytes they keep their spelling.
    if (!sqlite()) return;
    exec("delete from errors");
    rule(1, 7, "'x'", "192.0.2.1", "", "");
    ASSERT_NO_THROW(Local::Errors(*db, identifier())) << "the pool text is not read beside an address";
    for (const char *pool : {"07", "+7", " 7"})
    {
        exec("delete from errors where id = 2");
        rule(2, 7, std::string("cast('") + pool + "' as blob)", "", "", "");
        try
        {
            Local::Errors errors(*db, identifier());
            ADD_FAILURE() << "pool_id '" << pool << "' loaded";
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_EQ(error.what(), "source " + std::string(pool) + " could not be parsed as pool ID");
        }
    }
}

TEST_P(ErrorsTest, EnabledTexts)
{
    if (!sqlite()) GTEST_SKIP() << "an integer column of this engine keeps no texts";
    const struct
    {
        const char *enabled;
        bool loaded;
    } cases[] = {
        {"cast('00' as blob)", false}, {"''", false}, {"cast('0x' as blob)", false}, {"'yes'", true}, {"2", true},
        {"cast(' 0' as blob)", true},
    };
    int id = 0;
    for (const auto &c : cases)
        rule(++id, 7, "-1", "", "", "", c.enabled);
    Local::Errors errors(*db, identifier());
    Lines expected;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].loaded) expected.push_back(std::to_string(i + 1));
    EXPECT_EQ(extracted(errors), expected);
    EXPECT_EQ(errors.hash().count(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(Engines, ErrorsTest, ::testing::ValuesIn(LocalTest::engines),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

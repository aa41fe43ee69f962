// The pauses group against real tables, at a time past 2038.
#include "local/groupdatabase.h"

#include "local/pauses.h"

#include <gtest/gtest.h>

using LocalTest::GroupDatabase;
using LocalTest::text;

namespace
{

// 2100-01-01: a time that a 32-bit fill would refuse.
constexpr long now = 4102444800;

// Rows go into the paused table through pause() and are loaded by Local::Pauses for the server
// that identifier() names. Server 0 in a row stands for the whole cluster.
class PausesTest : public GroupDatabase
{
protected:
    // The texts are put between quotes unescaped, so they must not contain a quote themselves. An
    // expire of 0 means the pause does not end.
    void pause(int id, int server, const std::string &localip, const std::string &target, const std::string &tag,
               long expire)
    {
        exec("insert into paused (id, server, localip, target, tag, expire) values (" + std::to_string(id) + ", " +
             std::to_string(server) + ", '" + localip + "', '" + target + "', '" + tag + "', " +
             std::to_string(expire) + ")");
    }

    // Takes the server's and the cluster's pauses alike and keeps their order, so the tests check
    // selection and order in one comparison.
    template <typename Container> std::vector<long> ids(const Container &pauses)
    {
        std::vector<long> result;
        for (const auto &pause : pauses)
            result.push_back(static_cast<long>(pause.id()));
        return result;
    }
};

// Turns each visited pause into one line, so a traversal can be compared as a whole, order
// included.
class Collected : public Local::Pauses::Extractor
{
public:
    // Row 3 becomes "3 [news] example.com cluster"; an untagged pause shows empty brackets.
    void process(const std::string &tag, const Local::Paused &paused) override
    {
        lines.push_back(std::to_string(paused.id) + " [" + tag + "] " + text(paused.domain) +
                        (paused.cluster ? " cluster" : " server"));
    }
    std::vector<std::string> lines;
};

TEST_P(PausesTest, LoadsTheLivePausesOfThisServer)
{
    // This server is 7.
    pause(1, 0, "", "", "", 0);                        // cluster: everything
    pause(2, 7, "", "Example.COM", "", 0);             // server, domain in mixed case
    pause(3, 0, "", "example.com", "news", now + 100); // cluster, tagged, expires after 2038
    pause(4, 7, "mail", "example.com", "", 0);         // neither pool nor address: skipped
    pause(5, 7, "", "example.com", "", now);           // expires now: not read
    pause(6, 8, "", "example.com", "", 0);             // another server
    pause(7, 7, "3", "192.0.2.1", "", 0);              // pool to a remote IP
    pause(8, 7, "192.0.2.9", "example.org", "", now - 1);
    pause(9, 7, "", "", "tagged", 0);        // a tagged catch-all
    pause(10, 0, "3", "example.com", "", 0); // a pool's pause of the domain
    pause(11, 0, "", "198.51.100.1", "", 0); // an address target only
    pause(12, 7, "192.0.2.9", "198.51.100.2", "", 0);
    pause(13, 7, "192.0.2.9", "example.net", "", 0);
    pause(14, 7, "", "example.net", "", 0);

    Local::Pauses pauses(*db, identifier(), now);
    // Row 4 is skipped, 5 and 8 have expired and 6 belongs to server 8. The rest of the rows for
    // server 7 remain, in id order.
    EXPECT_EQ(ids(pauses.serverPauses()), (std::vector<long>{2, 7, 9, 12, 13, 14}));
    EXPECT_EQ(ids(pauses.clusterPauses()), (std::vector<long>{1, 3, 10, 11}));
    // Of 14 rows, 5, 6 and 8 are not read, which leaves 11. Row 4 is read and hashed before it is
    // rejected.
    EXPECT_EQ(pauses.hash().count(), 11u) << "the skipped row counts";
    EXPECT_EQ(pauses.clusterPauses().begin()->expire(), 0);
    // The value is 4102444900, above the signed 32-bit limit of 2147483647, so it must pass
    // through the load untruncated.
    EXPECT_EQ(std::next(pauses.clusterPauses().begin())->expire(), now + 100);
    EXPECT_EQ(std::next(pauses.clusterPauses().begin())->tag(), "news");

    // The tagged catch-all of this server is passed over for the untagged one of the cluster.
    auto everything = pauses.everything();
    // Row 9 covers everything too, but only for its tag, so the search goes on to the cluster's
    // row 1.
    EXPECT_EQ(everything.id, 1);
    EXPECT_TRUE(everything.cluster);
    // A missing domain is a null pointer here, not an empty text.
    EXPECT_EQ(everything.domain.utf8(), nullptr);

    Collected collected;
    pauses.traverseToTags(Norvander::Dns::Hostname("example.com"), &collected);
    // The domain matches without regard to case and keeps its stored spelling. Row 10 names the
    // same domain but is bound to pool 3, so it is not reported.
    EXPECT_EQ(collected.lines, (std::vector<std::string>{"2 [] Example.COM server", "3 [news] example.com cluster"}));
    Collected none;
    pauses.traverseToTags(Norvander::Dns::Hostname("example.org"), &none);
    EXPECT_TRUE(none.lines.empty()) << "expired";

    LocalTest::RecordingState state;
    for (const auto &pause : pauses.serverPauses())
        pause.activate(&state);
    for (const auto &pause : pauses.clusterPauses())
        pause.activate(&state);
    // Ten pauses give eight calls, since rows 1 and 9 have neither source nor target and activate
    // nothing. The tag of row 3 does not appear in its call.
    EXPECT_EQ(state.calls, (std::vector<std::string>{
                               "domain Example.COM",            // 2
                               "pool 3 ip 192.0.2.1",           // 7
                               "mta 192.0.2.9 ip 198.51.100.2", // 12
                               "enforce 192.0.2.9 example.net", // 13
                               "domain example.net",            // 14
                               "domain example.com",            // 3
                               "enforce pool 3 example.com",    // 10
                               "ip 198.51.100.1",               // 11
                           }));
}

TEST_P(PausesTest, EverythingIsAnUntaggedPauseWithoutSourceAndTarget)
{
    // Neither row qualifies: this one has a tag and the next names a pool.
    pause(1, 0, "", "", "tagged", 0);
    pause(2, 0, "4", "", "", 0);
    {
        Local::Pauses pauses(*db, identifier(), now);
        // Id 0 is the answer for no such pause.
        EXPECT_EQ(pauses.everything().id, 0);
        EXPECT_FALSE(pauses.everything().cluster);
    }
    pause(3, 0, "", "", "", 0);
    // The cluster's row has the lower id, so getting 4 shows that the server's own pauses are
    // searched first, not merely the lowest id.
    pause(4, 7, "", "", "", 0);
    Local::Pauses pauses(*db, identifier(), now);
    auto everything = pauses.everything();
    EXPECT_EQ(everything.id, 4) << "this server's pauses first";
    EXPECT_FALSE(everything.cluster) << "from this server alone";
}

// The generator names each test instance after its engine, so a failure tells which database it
// happened on.
INSTANTIATE_TEST_SUITE_P(Engines, PausesTest, ::testing::ValuesIn(LocalTest::engines),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

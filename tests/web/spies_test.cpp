// The spies of SMTP sessions without a browser: which free spy a connection takes by the stream's variables, the
// registry's order and count as spies come and go, and pongs that answer no ping.
#include "web/sockets/pool.h"
#include "web/sockets/spies.h"
#include "web/sockets/spy.h"

#include "foundation/json/value.h"
#include "httpd/variables.h"
#include "status/base/tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Norvander::Dns::IpAddress;

Web::Spy *spy(Web::Pool &pool, const std::string &query)
{
    // no delivery state: these spies name no pool and no domain
    return new Web::Spy(nullptr, &pool, Norvander::Httpd::Variables(query.data(), query.size()));
}

Status::Tags tags(const char *json)
{
    return Status::Tags(Norvander::JSON::parse(json));
}

TEST(Spies, AConnectionTakesTheFreeSpiesThatItsVariablesName)
{
    struct Case
    {
        const char *query;
        /// An outgoing connection from `local` to `remote` starting (false) or starting a further message (true).
        bool reused;
        const char *local;
        const char *remote;
        const char *tags;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"", false, "127.0.0.2", "127.0.0.11", "[]", true},
        {"", true, "127.0.0.2", "127.0.0.11", "[]", false},
        {"intercept=1", true, "127.0.0.2", "127.0.0.11", "[]", true},
        {"in=1", false, "127.0.0.2", "127.0.0.11", "[]", false},
        {"in=1&out=1", false, "127.0.0.2", "127.0.0.11", "[]", true},
        {"in=&out=", false, "127.0.0.2", "127.0.0.11", "[]", true},
        {"out=0", false, "127.0.0.2", "127.0.0.11", "[]", true},
        {"from=127.0.0.2", false, "127.0.0.2", "127.0.0.11", "[]", true},
        {"from=127.0.0.3", false, "127.0.0.2", "127.0.0.11", "[]", false},
        {"to=127.0.0.11", false, "127.0.0.2", "127.0.0.11", "[]", true},
        {"to=127.0.0.12", false, "127.0.0.2", "127.0.0.11", "[]", false},
        {"to=::1", false, "::1", "::1", "[]", true},
        {"to=::1", false, "127.0.0.2", "127.0.0.1", "[]", false},
        {"tag=blue", false, "127.0.0.2", "127.0.0.11", R"(["green","blue"])", true},
        {"tag=blue", false, "127.0.0.2", "127.0.0.11", R"(["Blue"])", false},
        {"tag=blue", false, "127.0.0.2", "127.0.0.11", "[]", false},
    };
    for (const Case &one : cases)
    {
        SCOPED_TRACE(std::string(one.query) + (one.reused ? " reused" : ""));
        Web::Pool pool;
        spy(pool, one.query);
        ASSERT_EQ(pool.count(), 1u);
        {
            Web::Spies spies;
            spies.update(pool, 1.0, IpAddress(one.local), IpAddress(one.remote), nullptr, tags(one.tags), one.reused);
            EXPECT_EQ(spies.empty(), !one.taken);
            EXPECT_EQ(pool.count(), one.taken ? 0u : 1u);
        }
        // back when the connection ends
        EXPECT_EQ(pool.count(), 1u);
    }
    // Incoming connections: the client's address and ours.
    for (const auto &[query, taken] : std::vector<std::pair<std::string, bool>>{{"", false},
                                                                                {"in=yes", true},
                                                                                {"in=1&to=127.0.0.1", true},
                                                                                {"in=1&to=127.0.0.2", false},
                                                                                {"in=1&from=127.0.0.9", true},
                                                                                {"in=1&from=127.0.0.8", false}})
    {
        SCOPED_TRACE(query);
        Web::Pool pool;
        spy(pool, query);
        Web::Spies spies;
        spies.update(pool, 1.0, IpAddress("127.0.0.9"), IpAddress("127.0.0.1"));
        EXPECT_EQ(spies.empty(), !taken);
    }
}

TEST(Spies, IdleConnectionsKeepOnlyTheSpiesThatFollowThemAndTheRegistryKeepsItsOrder)
{
    Web::Pool pool;
    spy(pool, "idle=0&from=127.0.0.3");
    spy(pool, "idle=off");
    spy(pool, "");
    Web::Spies first, second;
    // The first connection takes the two that match it, in registry order; the other waits for the next.
    first.update(pool, 1.0, IpAddress("127.0.0.2"), IpAddress("127.0.0.11"), nullptr, {}, false);
    EXPECT_EQ(pool.count(), 1u);
    EXPECT_TRUE(first.wantmime() == false && first.wantrender() == false);
    // Idle: the spy that does not follow idle connections leaves and may follow another connection.
    first.detach();
    EXPECT_EQ(pool.count(), 2u);
    second.update(pool, 1.0, IpAddress("127.0.0.3"), IpAddress("127.0.0.12"), nullptr, {}, false);
    EXPECT_EQ(pool.count(), 0u);
    second.detach();
    EXPECT_EQ(pool.count(), 2u);
    first.detach();
    EXPECT_EQ(pool.count(), 2u);
}

TEST(Spies, PongsThatAnswerNoPingLeaveNothingOutstanding)
{
    Web::Pool pool;
    Web::Spy *one = spy(pool, "mime=1&render=yes");
    for (int i = 0; i < 3; ++i)
        one->onPong(nullptr);
    EXPECT_EQ(one->pings(), 0u);
    EXPECT_TRUE(one->mime());
    EXPECT_TRUE(one->render());
    Web::Spies spies;
    spies.update(pool, 1.0, IpAddress("127.0.0.2"), IpAddress("127.0.0.11"), nullptr, {}, false);
    EXPECT_TRUE(spies.wantmime());
    EXPECT_TRUE(spies.wantrender());
}

TEST(Spies, VariablesThatNameNoAddressRefuseTheStream)
{
    Web::Pool pool;
    for (const char *query : {"from=nowhere", "from=127.0.0.256", "in=1&from=::1::2"})
        EXPECT_ANY_THROW(spy(pool, query)) << query;
    EXPECT_EQ(pool.count(), 0u);
}

} // namespace

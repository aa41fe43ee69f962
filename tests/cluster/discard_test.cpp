// A message that no local MTA may send goes to the cluster peer that owns one of its source addresses.
#include "database/updateflag.h"
#include "dns/ipaddress.h"
#include "email/message.h"
#include "foundation/json/pointer.h"
#include "status/cluster/link.h"
#include "status/outcomes.h"
#include "status/settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

/// A cluster in which some addresses have owners; every forward is recorded.
class Peers : public Cluster::Link
{
public:
    bool publish(const Norvander::Dns::IpAddress &ip, const Norvander::JSON::Value &message) override
    {
        tried.push_back(ip);
        if (owned.count(ip) == 0) return false;
        forwarded.push_back(message.str());
        return true;
    }
    bool publish(const Database::UpdateFlag &) override { return true; }

    std::set<Norvander::Dns::IpAddress> owned;
    std::vector<Norvander::Dns::IpAddress> tried;
    std::vector<std::string> forwarded;
};

TEST(ClusterDiscard, TheFirstOwnedSourceAddressTakesTheRecordAsConsumed)
{
    Tests::Settings settings;
    Tests::Outcomes outcomes;
    struct Row
    {
        const char *shows;
        const char *ips;
        std::vector<const char *> owned;
        /// The address whose peer takes the record; null: nobody, after every address was tried.
        const char *taker;
    };
    // each family's list is in random order: only its order against the other family is fixed
    const Row rows[] = {
        {"IPv4 first, until one is owned",
         R"(["2001:db8::1", "192.0.2.1", "192.0.2.2"])",
         {"192.0.2.2", "2001:db8::1"},
         "192.0.2.2"},
        {"IPv6 after IPv4", R"(["2001:db8::1", "192.0.2.1"])", {"2001:db8::1"}, "2001:db8::1"},
        {"nobody owns any", R"(["192.0.2.1", "2001:db8::2"])", {}, nullptr},
        {"no source addresses", "[]", {"192.0.2.1"}, nullptr},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.shows);
        std::string text = std::string(R"({"recipient": "a@b.test", "ips": )") + row.ips + "}";
        auto message =
            std::make_shared<Email::Message>(&outcomes, settings.config->rabbit(), settings.config->email(),
                                             double(Tests::Settings::now), Norvander::JSON::parse(text.c_str()), 1, 0);
        std::string consumed = message->record.value().str();
        // a rewrite edit of this instance that the peer must not see
        message->record.add(Norvander::JSON::Pointer("/subject"), Norvander::JSON::Value("rewritten"));
        Peers peers;
        for (const char *address : row.owned)
            peers.owned.insert(Norvander::Dns::IpAddress(address));
        EXPECT_EQ(message->discard(&peers), row.taker != nullptr);
        EXPECT_EQ(message->processed, row.taker != nullptr);
        for (size_t i = 0; i + 1 < peers.tried.size(); ++i)
        {
            EXPECT_EQ(peers.owned.count(peers.tried[i]), 0u) << "tried on after an owner";
            EXPECT_LE(peers.tried[i].version(), peers.tried[i + 1].version()) << "IPv6 before IPv4";
        }
        if (row.taker != nullptr)
        {
            ASSERT_FALSE(peers.tried.empty());
            EXPECT_EQ(peers.tried.back(), Norvander::Dns::IpAddress(row.taker));
            EXPECT_EQ(peers.forwarded, std::vector<std::string>{consumed});
        }
        else
        {
            EXPECT_EQ(peers.tried.size(), message->ips.size()) << "every address tried";
            EXPECT_TRUE(peers.forwarded.empty());
        }
        EXPECT_FALSE(message->record.value().contains("subject"));
    }
}

} // namespace

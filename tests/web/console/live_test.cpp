// The answer of one sending MTA in the console's live views, from its information record: the lookup state as a word,
// the host name, the pool's id in 64 bits.
#include "status/json.h"

#include "dns/error.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "status/mtas/mtainfo.h"
#include "web/console/live.h"

#include <gtest/gtest.h>

namespace
{

TEST(LiveViews, AnMtaNamesItsLookupStateAsAWord)
{
    const Norvander::Dns::IpAddress address("127.0.0.2");
    const struct
    {
        int code;
        const char *state;
    } rows[] = {{1, "servfail"}, {2, "servfail"}, {3, "servfail"}, {4, "nxdomain"}, {5, "nodata"},
                {6, "system"},   {7, "unknown"},  {9, "unknown"},  {-1, "unknown"}};
    for (const auto &row : rows)
    {
        const Status::MtaInfo info(address, Norvander::Dns::Error(row.code));
        EXPECT_EQ(Tests::compact(Web::MtaData(address, info, 3)),
                  std::string(R"({"ip":"127.0.0.2","name":"[127.0.0.2]","pool_id":3,"state":")") + row.state + "\"}")
            << row.code;
    }
}

TEST(LiveViews, ANamedIpv6MtaOfALargePoolId)
{
    const Norvander::Dns::IpAddress address("2001:db8::7");
    const Status::MtaInfo named(address, Norvander::Dns::Hostname("mta.test"), false);
    EXPECT_EQ(Tests::compact(Web::MtaData(address, named, 4294967296u)),
              R"({"ip":"2001:db8::7","name":"mta.test","pool_id":4294967296,"state":"ok"})");
}

} // namespace

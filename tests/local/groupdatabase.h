#pragma once
// A settings database per engine (a SQLite file and the private PostgreSQL cluster)
// with the tables made by `Database::Tables`, emptied before each test, and what the
// groups log and ask of the delivery state.
#include "config/helpers.h"
#include "database/engines.h"
#include "global/warnings.h"
#include "sql/servers.h"

#include "config/file.h"
#include "database/tables.h"
#include "dns/hostname.h"
#include "dns/ipaddress.h"
#include "local/deliverystate.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace LocalTest
{

using DatabaseTest::Engine;

inline const Engine engines[] = {DatabaseTest::sqlite, DatabaseTest::postgresql};

/// The tables these groups read.
inline const char *const tables[] = {"pools",       "pool_ips",          "paused",    "errors",
                                     "mx_patterns", "mx_pattern_groups", "ip_ranges", "ip_range_groups"};

class GroupDatabase : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        std::string address = "sqlite://" + SqlTest::scratch() + "/local.sqlite";
        if (const auto *server = GetParam().server())
        {
            ASSERT_TRUE(server->error.empty())
                << "the " << GetParam().name << " server did not start: " << server->error;
            address = server->address;
        }
        config = build({"--server-id=7", "--database-address=" + address});
        db = std::make_unique<Norvander::Sql::Connection>(Norvander::Sql::Dsn(address));
        // The rows go first, then tables an earlier test dropped or changed are made whole again.
        for (const char *table : tables)
            Norvander::Sql::Statement(db.get(), std::string("delete from ") + table).execute();
        Database::Tables schema(config->database());
        if (!schema.repair())
        {
            std::ostringstream failed;
            schema.dumperrors(failed);
            FAIL() << "tables not repaired:\n" << failed.str();
        }
    }

    bool sqlite() const { return std::string(GetParam().name) == "sqlite"; }
    const Config::Identifier &identifier() const { return config->identifier(); }

    void exec(const std::string &text) { ASSERT_NO_THROW(Norvander::Sql::Rows(db.get(), text)) << text; }
    void exec(std::initializer_list<std::string> texts)
    {
        for (const auto &text : texts)
            exec(text);
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::unique_ptr<Norvander::Sql::Connection> db;
};

inline std::string text(const Norvander::Dns::IpAddress &ip)
{
    std::ostringstream out;
    out << ip;
    return out.str();
}

inline std::string text(const Norvander::Dns::Hostname &name)
{
    return name.utf8() == nullptr ? "" : name.utf8();
}

/// Every call of the delivery state, as a line.
class RecordingState : public Local::DeliveryState
{
public:
    void mtaIp(const Norvander::Dns::IpAddress &local, const Norvander::Dns::IpAddress &remote) override
    {
        calls.push_back("mta " + text(local) + " ip " + text(remote));
    }
    void poolIp(int pool, const Norvander::Dns::IpAddress &remote) override
    {
        calls.push_back("pool " + std::to_string(pool) + " ip " + text(remote));
    }
    void ip(const Norvander::Dns::IpAddress &remote) override { calls.push_back("ip " + text(remote)); }
    void enforce(const Norvander::Dns::IpAddress &local, const Norvander::Dns::Hostname &domain) override
    {
        calls.push_back("enforce " + text(local) + " " + text(domain));
    }
    void enforce(int pool, const Norvander::Dns::Hostname &domain) override
    {
        calls.push_back("enforce pool " + std::to_string(pool) + " " + text(domain));
    }
    void domain(const Norvander::Dns::Hostname &domain) override { calls.push_back("domain " + text(domain)); }

    std::vector<std::string> calls;
};

using GlobalTest::Warnings;

} // namespace LocalTest

#pragma once
// A small SQLite settings database for the delivery-state tests: rows of pauses,
// error rules and suppressions go in, snapshots of those groups come out.
#include "capacity/settings.h"
#include "config/file.h"
#include "config/helpers.h"
#include "config/localips.h"
#include "database/snapshot.h"
#include "database/tables.h"
#include "local/dns.h"
#include "local/errors.h"
#include "local/externalmtas.h"
#include "local/iprangegroups.h"
#include "local/mxpatterngroups.h"
#include "local/names.h"
#include "local/pauses.h"
#include "local/pools.h"
#include "local/suppressions.h"
#include "responses/settings.h"
#include "rewrites/settings.h"
#include "sql/connection.h"
#include "sql/statement.h"
#include "status/limits.h"
#include "status/root/root.h"

#include <ev.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tests
{

class Settings
{
public:
    /// 2024-01-02 03:04:05 UTC; no pause expires.
    static constexpr long now = 1704164645;
    /// A message's lifetime that reaches past the real time from `now`: a parked message goes to the broker with
    /// what is left of it, measured on the real clock, and one long gone would expire there at once.
    static constexpr const char *unexpired = "--max-delivertime=3153600000";

    /// This server is 7; the resolver asks the test name server and never the system's, and gives up soon on the
    /// names it refuses (the destinations of accepted messages).
    explicit Settings(const std::vector<std::string> &extra = {})
    {
        std::vector<std::string> arguments = {"--database=sqlite://" + build.dir().path("settings.sqlite"),
                                              "--server-id=7", "--dns-nameserver=127.0.0.53", "--dns-timeout=0.2",
                                              "--dns-attempts=1"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        config = build(arguments);
        Database::Tables(config->database()).create();
        db = std::make_unique<Norvander::Sql::Connection>(config->database().dsn());
    }

    /// No pauses, error rules or suppressions.
    void clear()
    {
        for (const char *table : {"paused", "errors", "suppressions"})
            exec(std::string("delete from ") + table);
    }

    void exec(const std::string &text) { ASSERT_TRUE(Norvander::Sql::Statement(db.get(), text).execute()) << text; }

    /// `source` is a pool id or a local IP, `target` a domain or a remote IP; "" for none.
    void pause(int id, int server, const std::string &tag, const std::string &source = "",
               const std::string &target = "")
    {
        exec("insert into paused (id, server, localip, target, tag, expire) values (" + std::to_string(id) + ", " +
             std::to_string(server) + ", '" + source + "', '" + target + "', '" + tag + "', 0)");
    }

    void error(int id, int server, const std::string &tag, const std::string &description,
               const std::string &domain = "")
    {
        exec("insert into errors (id, server, pool_id, localip, domain, tag, code, extended, description, "
             "occurrences, enabled) values (" +
             std::to_string(id) + ", " + std::to_string(server) + ", -1, '', '" + domain + "', '" + tag +
             "', 550, '5.7.1', '" + description + "', 0, 1)");
    }

    /// A stored capacity that sets only the given columns (every other value is -1, not set at its level).
    void capacity(int id, int precedence, const std::vector<std::pair<std::string, std::string>> &columns)
    {
        exec("insert into capacity (id, name, precedence) values (" + std::to_string(id) + ", 'c" + std::to_string(id) +
             "', " + std::to_string(precedence) + ")");
        exec("update capacity set " + Tests::limits(columns) + " where id = " + std::to_string(id));
    }

    /// A configured host name of a sending address.
    void name(const std::string &ip, const std::string &name)
    {
        exec("insert into mtanames (ip, name) values ('" + ip + "', '" + name + "')");
    }

    /// An external MTA of this server.
    void external(int id, const std::string &range, const std::string &protocol, const std::string &connect = "",
                  int port = 0, const std::string &bind = "")
    {
        exec("insert into external_mtas (id, ip, bind_ip, connect_ip, connect_port, protocol, server, enabled) "
             "values (" +
             std::to_string(id) + ", '" + range + "', '" + bind + "', '" + connect + "', " + std::to_string(port) +
             ", '" + protocol + "', 7, 1)");
    }

    void suppress(const std::string &value, int code, const std::string &extended, const std::string &description)
    {
        exec("insert into suppressions (value, code, extended, description, enabled) values ('" + value + "', " +
             std::to_string(code) + ", '" + extended + "', '" + description + "', 1)");
    }

    std::shared_ptr<const Local::Pauses> pauses() const
    {
        return std::make_shared<const Local::Pauses>(*db, config->identifier(), now);
    }

    std::shared_ptr<const Local::Errors> errors() const
    {
        return std::make_shared<const Local::Errors>(*db, config->identifier());
    }

    std::shared_ptr<const Local::Names> names() const { return std::make_shared<const Local::Names>(db.get()); }

    std::shared_ptr<const Local::ExternalMtas> externalmtas() const
    {
        return std::make_shared<const Local::ExternalMtas>(db.get(), config->identifier());
    }

    /// The limits and capacity rules as they are now.
    std::shared_ptr<const Capacity::Settings> capacities() const
    {
        return std::make_shared<const Capacity::Settings>(db.get());
    }

    /// The rewrite rules as they are now.
    std::shared_ptr<const Rewrites::Settings> rewrites() const
    {
        return std::make_shared<const Rewrites::Settings>(db.get(), Local::Pools(*db));
    }

    /// The groups the root reads, from the rows as they are now.
    std::shared_ptr<Database::Snapshot> snapshot() const
    {
        Database::Records records;
        records.pauses.store(pauses());
        records.errors.store(errors());
        records.suppressions.store(std::make_shared<const Local::Suppressions>(db.get()));
        records.pools.store(std::make_shared<const Local::Pools>(*db));
        records.capacities.store(std::make_shared<const Capacity::Settings>(db.get()));
        records.externalmtas.store(externalmtas());
        records.names.store(names());
        records.capacities.store(capacities());
        records.responses.store(std::make_shared<const Responses::Settings>(db.get()));
        records.rewrites.store(rewrites());
        records.dns.store(std::make_shared<const Local::DNS>(db.get()));
        records.iprangegroups.store(std::make_shared<const Local::IpRangeGroups>(*db));
        records.mxpatterngroups.store(std::make_shared<const Local::MxPatternGroups>(*db));
        records.dns.store(std::make_shared<const Local::DNS>(db.get()));
        return std::make_shared<Database::Snapshot>(records);
    }

    ConfigTest::Build build;
    std::unique_ptr<Config::File> config;
    std::unique_ptr<Norvander::Sql::Connection> db;
};

/// No addresses at all; `LocalIps()` reads the machine's.
inline LocalIps none()
{
    LocalIps ips(LocalIps(), true);
    ips.clear();
    return ips;
}

/// The machine's own addresses are no sending MTAs of the tests, nor refused destinations: the root drops their
/// lookups, which then end.
inline void unmachined(Status::Root &root, Norvander::Event::Loop &loop)
{
    root.install(none());
    double deadline = ev_time() + 5;
    while (root.dns()->active() > 0 && ev_time() < deadline)
        ev_run(loop.loop(), EVRUN_ONCE);
}

} // namespace Tests

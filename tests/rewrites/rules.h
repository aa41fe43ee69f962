#pragma once
// Rewrite rules for the tests of their callers: rows written into the configuration's settings database (its
// tables made when missing), then loaded as the settings loader does.
#include "config/file.h"
#include "database/tables.h"
#include "local/pools.h"
#include "rewrites/settings.h"
#include "sql/connection.h"
#include "sql/statement.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace RewritesTest
{

inline std::shared_ptr<const Rewrites::Settings> rules(const Config::File &config, const std::vector<std::string> &rows)
{
    Database::Tables(config.database()).create();
    Norvander::Sql::Connection db(config.database().dsn());
    for (const std::string &row : rows)
        if (!Norvander::Sql::Statement(&db, row).execute()) throw std::runtime_error("cannot run " + row);
    Local::Pools pools(db);
    return std::make_shared<const Rewrites::Settings>(&db, pools);
}

} // namespace RewritesTest

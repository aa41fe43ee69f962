#pragma once
/*
 * Opening the settings database where a failure must say which database it was: at start-up, and for the
 * command-line actions on its tables. The engines' own texts name neither the settings database nor, for every
 * engine, the port; the text here adds both (`Config::Database::unopened`), and never the password. The
 * connections that the running server opens later keep the engines' texts, in their own log lines.
 */
#include "sql/connection.h"
#include "sql/dsn.h"

#include <memory>

namespace Database
{

/// A connection to the settings database; a failure throws std::runtime_error "The settings database
/// (<whereabouts>) cannot be opened: " and the engine's text.
std::unique_ptr<Norvander::Sql::Connection> open(const Norvander::Sql::Dsn &dsn);

} // namespace Database

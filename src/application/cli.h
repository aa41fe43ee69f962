#pragma once
/*
 * The command-line actions of the executable: with one action flag (or
 * recipient addresses) on the command line the program runs that one action
 * and exits, instead of starting the server. Also the settings-database check
 * that the server path runs at start-up, which shares the database texts with
 * the repair action.
 *
 * Everything here runs on the start thread before any component of the server
 * exists; the objects an action builds live only for that action. Output is
 * for the operator: standard output, and errors as std::runtime_error texts
 * that main prints.
 *
 * The command-line actions, run on the start thread before any component exists, each building only what it needs
 * and printing to standard output: `cli` (one action flag at a time, else "Kestrom is not configured to run more
 * than one cli command at a time"; recipients count for nothing beside an action): `--repair-database`
 * (`Database::Tables::repair` with the success line or the list of tables that stayed broken and -1),
 * `--notify-cluster` and `--purge-database` (purged first, then `notifycluster`: a `Cluster::Notify`, "Could not
 * connect to cluster" on failure), `--version` ("Kestrom " and `external_version()`), `--list-ips` (`LocalIps`
 * without 127.0.0.1 and ::1; a failed read is an error, not an empty list), `--list-cluster` (`Cluster::Ping`), and
 * the submission (with several broker addresses the first that answers through `RabbitMQ::Check`, stored with
 * `Config::File::rabbit(i)`, then `Cli::Interface`); `checkDatabase`, the start-up check of the settings tables
 * (validate, create the missing ones, validate again; eleven critical lines and "Database validation failed" when
 * some stay broken; skipped with "database-validate: no"), which hands an SQLite file and its journal
 * (`Database::SqliteFiles`) to the run-as user before and, for a database the check made, after the tables, never
 * through a link.
 *
 * It links: cluster, database, rabbitmq, config, sql.
 */

namespace Config
{
class Database;
class File;
} // namespace Config

/**
 * Runs the one action the configuration asks for and returns the exit status
 * (0, or -1 for a repair that failed, whose report is on standard output).
 * Throws std::runtime_error "Kestrom is not configured to run more than one cli
 * command at a time" when two action flags are set, and the actions' own errors
 * ("Could not connect to cluster", "No AMQP server is accessible", SQL errors).
 * The program name is not used. The configuration is changed only to record
 * which broker answered, before a submission.
 */
int cli(const char *program, Config::File &config);

/**
 * Hands an SQLite settings file and its journal to the section's user, then,
 * unless "database-validate" is off, validates the settings tables, creating the
 * missing ones. Tables that stay invalid are listed at critical priority in the
 * application log and std::runtime_error "Database validation failed" is thrown.
 */
void checkDatabase(const Config::Database &database);

/// Asks every cluster member to reload its settings: 0, or std::runtime_error "Could not connect to cluster".
int notifycluster(const Config::File &config);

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

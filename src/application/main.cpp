/*
 * The program entry. With an action flag, or recipient addresses, on the
 * command line the executable runs that one action and exits (cli). Otherwise
 * it is the server: the application log gets its destinations, the crash
 * reporter is installed, the run-as user is looked up, and the start-up
 * checks run in a fixed order (settings database, web-push key pair, message
 * store and download cache, broker topology, cluster broker) before anything
 * of the server is built; then,
 * in the background or not, server() takes over. Every failure on the way is
 * a std::runtime_error whose text goes to standard error between two empty
 * lines, with exit status 255.
 */
#include "amqp/openssl.h"
#include "application/check.h"
#include "application/cli.h"
#include "application/crashreporter.h"
#include "application/daemon.h"
#include "application/server.h"
#include "application/startup.h"
#include "application/user.h"
#include "config/file.h"
#include "database/open.h"
#include "database/queries.h"
#include "foundation/logging/listeners.h"
#include "foundation/logging/log.h"
#include "foundation/toolbox/writeall.h"
#include "global/log.h"
#include "openssl/openssl.h"
#include "rabbitmq/check.h"
#include "rabbitmq/initialize.h"
#include "sql/connection.h"
#include "sql/rows.h"
#include "sql/statement.h"
#include "webpush/subject.h"
#include "webpush/vapid.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{

const char *optional(const std::string &text)
{
    return text.empty() ? nullptr : text.c_str();
}

/**
 * The C library's generator serves the resolver's server rotation, the SQL
 * and key-value libraries and the spool's file names; nothing secret draws
 * from it. The seed still comes from the kernel, so that no two processes
 * (or a guesser of pid and start time) share its sequence.
 */
void seed()
{
    unsigned int value = 0;
    ssize_t got;
    do
        got = getrandom(&value, sizeof value, 0);
    while (got < 0 && errno == EINTR);
    if (got != ssize_t(sizeof value))
        value ^= static_cast<unsigned int>(getpid()) ^ static_cast<unsigned int>(time(nullptr));
    srand(value);
}

/// Whether the command line asks for a one-shot action instead of the server.
bool commandline(const Config::Cli &cli)
{
    return cli.listIps() || cli.version() || cli.listCluster() || cli.extractRecipients() || cli.repairDatabase() ||
           cli.purgeDatabase() || cli.notifyCluster() || !cli.recipients().empty();
}

/**
 * The web-push key pair of the console's notifications, made once: a table
 * that holds any row at all, even one with empty values, is left alone. The
 * pair stays stored when a later check fails.
 */
void vapid(const Norvander::Sql::Dsn &dsn)
{
    // the first connection of a start without "database-validate"
    const auto connection = Database::open(dsn);
    if (!Norvander::Sql::Rows(connection.get(), Database::q_select_vapid).empty()) return;
    Norvander::WebPush::Vapid pair{Norvander::WebPush::Subject()};
    Norvander::Sql::Statement insert(connection.get(), Database::q_insert_vapid);
    insert << pair.publickey() << pair.privatekey() << pair.subject().text();
    if (!insert.execute()) throw std::runtime_error("failed to store automatically created VAPID key");
}

/// The server path, from the log destinations on; the objects go in reverse order of their making.
int serve(Config::File &config)
{
    const std::string &name = config.server().user();
    Norvander::Logging::Listeners listeners(Global::log, config.logging(), optional(name));
    // in the foreground the person at the terminal sees what goes wrong, whatever the configured destinations
    std::unique_ptr<TerminalLog> terminal;
    if (!config.server().daemon() && TerminalLog::wanted(config.logging()))
        terminal = std::make_unique<TerminalLog>(Global::log);
    for (const std::string &warning : config.warnings())
        Norvander::Logging::Proxy(Global::log, Norvander::Logging::warning) << warning;

    // before the user is looked up: every later step may crash; posting only to a configured "crash-report-url"
    CrashReporter reporter(config.server().crashReport(), config.server().crashPost(),
                           config.server().crashReportUrl());

    std::unique_ptr<User> user;
    if (!name.empty()) user = std::make_unique<User>(name.c_str());

    checkDatabase(config.database());
    vapid(config.database().dsn());

    {
        long seconds = config.storage().timeout();
        Storage::Check store("storage-address", optional(config.storage().address()), user.get(), seconds);
        Storage::Check cache("download-cache", optional(config.download().cache()), user.get(), seconds);
    }

    {
        RabbitMQ::Check check(config.rabbit().addresses(), config.rabbit().verify());
        if (!RabbitMQ::Initialize(config.rabbit(), config.delayed(), config.temporary()).declare(check))
            throw std::runtime_error("Failed to initialize one or more RabbitMQ queues");
        // every broker connection of the server goes where the check got an answer
        config.rabbit(check.index());
    }
    {
        RabbitMQ::Check check(config.cluster().addresses(), config.cluster().verify());
        config.cluster(check.index());
    }

    // Every check ran in the starting process, so its text reached the terminal; the starting process stays
    // in the fork's constructor until the child reports.
    std::unique_ptr<Daemon::Fork> fork;
    if (config.server().daemon()) fork = std::make_unique<Daemon::Fork>();
    return server(config, user.get(), fork.get());
}

} // namespace

int main(int argc, char *argv[])
{
    // before anything can open a secure broker connection, on both paths
    AMQP::openssl(Norvander::OpenSSL::handle());
    seed();
    try
    {
        Config::File config(argc, const_cast<const char **>(argv));
        if (commandline(config.cli())) return cli(argv[0], config);
        return serve(config);
    }
    catch (const std::runtime_error &error)
    {
        Norvander::Toolbox::writeAll(2, "\n" + std::string(error.what()) + "\n\n");
        return -1;
    }
}

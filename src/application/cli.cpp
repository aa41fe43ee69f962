/*
 * Chooses the one action that the command-line flags ask for, runs it to its end and hands back
 * its exit status. The flags are tested one after another, and a command line that matches none of
 * the tests falls through to the submission. A repair that fails reports through its return value,
 * while the checks made here throw. Purging and notifying end in the same notification call.
 */
#include "application/cli.h"

#include "application/interface.h"
#include "cluster/notify.h"
#include "cluster/ping.h"
#include "config/file.h"
#include "config/localips.h"
#include "config/version.h"
#include "database/tables.h"
#include "rabbitmq/check.h"

#include <iostream>
#include <stdexcept>

namespace
{

/// Repairs the settings tables and says what became of them.
int repair(const Config::File &config)
{
    Database::Tables tables(config.database());
    if (tables.repair())
    {
        std::cout << "The database structure has successfully been upgraded. It is now compatible with Kestrom "
                  << external_version() << "." << std::endl;
        return 0;
    }
    std::cout << "\nFailed to upgrade database structure. The following tables could not be fixed:\n\n";
    tables.dumperrors(std::cout);
    std::cout << std::endl;
    return -1;
}

int listIps()
{
    LocalIps ips(false);
    // an empty list would tell the operator that the machine has no addresses
    if (ips.failed()) throw std::runtime_error("Could not read the addresses of the network interfaces");
    for (const auto &ip : ips)
        std::cout << ip << '\n';
    // The loop writes plain newlines, which need not flush, so the list is pushed out here before
    // success is returned.
    std::cout.flush();
    return 0;
}

/// Sends a message from standard input, through the first broker that answers.
int submit(Config::File &config)
{
    const auto &addresses = config.rabbit().addresses();
    // With fewer than two addresses there is nothing to choose between, so no check is made and
    // the configuration stays as it was.
    if (addresses.size() >= 2)
    {
        size_t index;
        {
            // The block ends the check, which was built from the configuration's own address list,
            // before that configuration is changed; only the index outlives it.
            RabbitMQ::Check check(addresses, config.rabbit().verify());
            index = check.index();
        }
        config.rabbit(index);
    }
    return Cli::Interface(config).run();
}

} // namespace

int cli(const char *program, Config::File &config)
{
    (void)program;
    const Config::Cli &flags = config.cli();
    // Each set flag adds one: purge together with version gives 2 and is refused before either has
    // run. extractRecipients is counted but has no branch below, so alone it gives 1 and reaches
    // submit.
    int actions = flags.repairDatabase() + flags.notifyCluster() + flags.purgeDatabase() + flags.version() +
                  flags.listIps() + flags.listCluster() + flags.extractRecipients();
    if (actions > 1) throw std::runtime_error("Kestrom is not configured to run more than one cli command at a time");

    if (flags.repairDatabase()) return repair(config);
    if (flags.notifyCluster()) return notifycluster(config);
    if (flags.purgeDatabase())
    {
        // purged first: a failed notification still leaves the database purged
        Database::Tables(config.database()).purge();
        return notifycluster(config);
    }
    if (flags.version())
    {
        std::cout << "Kestrom " << external_version() << std::endl;
        return 0;
    }
    if (flags.listIps()) return listIps();
    if (flags.listCluster())
    {
        // Constructing the object is the whole action: nothing is called on it, and the status is
        // 0 unless the constructor throws.
        Cluster::Ping ping(config.cluster());
        return 0;
    }
    return submit(config);
}

int notifycluster(const Config::File &config)
{
    if (!Cluster::Notify(config.cluster()).run()) throw std::runtime_error("Could not connect to cluster");
    return 0;
}

#pragma once
/*
 * The configuration of the program, built once at start-up from the
 * configuration files, the environment and the command line, and then read by
 * every component through its section. One object lives in main for the whole
 * run and is passed by reference; sections hold references into it, so it is
 * neither copied nor moved. Built on the start thread before any other thread
 * of the program exists (the command-line reader uses the C library's getopt
 * state); afterwards it is only read and may be read from any thread.
 *
 * Sources, lowest precedence first: each file of the chain (the main file,
 * then every file that a file's new "config-file" names, until a name repeats;
 * a later file overrides an earlier one), the environment (KESTROM_<KEY>, with
 * "-" as "_"), the command line ("--key=value", "-key value", "--switch").
 * The main file is the "config-file" of the environment or the command line,
 * else /etc/kestrom/config.txt (config-<suffix>.txt when the program runs as
 * kestrom-<suffix>), which may be missing, unless "ignore-global-config" is set.
 *
 * Errors are std::runtime_error texts for the operator. They name keys and
 * files, never values of keys that may hold passwords. What is worth a
 * warning but no refusal is kept in warnings(), for the application log once
 * it is set up (nothing listens to the log while the configuration is read).
 *
 * rabbit() and cluster() with an index are the one change after building: the
 * start-up check stores which broker answered, before other threads start.
 *
 * The configuration (namespace `Config`), built once on the start thread and then only read: `File` from the chain
 * of configuration files (the main file, then each new `config-file` a file names, until a name repeats), the
 * environment (KESTROM_<KEY>) and the command line, in rising precedence, over the key tables `variables` and
 * `booleans` (every key also a long option; an unknown key voids its file) and the `usage` text; `Proxy`, the read
 * view with the value rules (integers, seconds, data sizes, boolean words, "strict" switches; `named` puts the key
 * before a parse error, never the value); `RealPath`, `Encoding`, `PortRange`; the sections `Cli` (strict
 * addresses), `Server` ("crash-report-url" empty or an https URL), `Identifier` (1 to 2147483647, derived from the
 * lowest non-loopback address and the console ports when `server-id` is 0), `Database` (`Sql::Dsn`, SQLite by
 * default in /var/lib/kestrom), `Storage`, `Download`, `Email` with `Dsn`, `Resolver`, `Plugins`, `Spool`, `Rabbit`
 * (broker addresses with the index in use, set once by `File::rabbit(i)`; queue names, prefetch, queue options),
 * `Delayed`, `Temporary`, `Cluster` (`File::cluster(i)`), `SMTP` with `Sink` (a sink host name resolved once at
 * start-up), `Web` (certificate and key loaded and paired at start-up; without `www-auth` and `www-password` the
 * console admits nobody and `File::warnings()` says so; a `www-password` the fixed login list would cut is refused)
 * and the application log's `Logging::Options`; `masked`/`maskedFile`, secrets hidden for display (addresses'
 * user-info and "hardcoded://" lists as "xxxx:xxxx", "-password" values as "xxxxxxxx"); the four `Log` settings
 * ("send" in `Rabbit`, "received" and "download" in `File`, "www" in `Web`; no two share a record file; each format
 * compiled once at start-up, a format that does not compile refused); watched files for certificate reloads on the
 * loop of a `DirectoryPool` (one inotify watch per directory, `WatchedDirectory`), `WatchedFile` following every
 * link of a path ("..data" swaps included) and reporting once per completed change to its `FileHandler`; the
 * missing directory of a default path is made (0750, owned by `user`), a configured one never; the address lists
 * `LocalIps` (getifaddrs; `failed()` tells a failed read from an empty machine), `IpRanges`, `IpAddresses`,
 * `DefaultIps`; `external_version()`.
 *
 * It links: amqp_addresses, openssl, foundation_event, tessarin, browse, sql, mime, dns, foundation_json,
 * foundation_logging, foundation_toolbox.
 */
#include "config/cli.h"
#include "config/database.h"
#include "config/download.h"
#include "config/email.h"
#include "config/identifier.h"
#include "config/log.h"
#include "config/plugins.h"
#include "config/proxy.h"
#include "config/rabbit.h"
#include "config/resolver.h"
#include "config/server.h"
#include "config/smtp.h"
#include "config/spool.h"
#include "config/storage.h"
#include "config/web.h"
#include "foundation/logging/options.h"
#include "foundation/toolbox/options.h"

#include <memory>
#include <string>
#include <vector>

namespace Config
{

class File
{
public:
    /// Throws with a readable text on a bad option, value or file; argv is left as it was.
    File(int argc, const char **argv);
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    virtual ~File() = default;

    /// The main configuration file; empty when none was read ("ignore-global-config" without "config-file").
    const std::string &path() const { return _path; }
    /// The filled reader, for sections built elsewhere.
    const Proxy &proxy() const { return _proxy; }

    const Cli &cli() const { return *_cli; }
    const Server &server() const { return *_server; }
    const Identifier &identifier() const { return *_identifier; }
    const Database &database() const { return *_database; }
    const Storage &storage() const { return *_storage; }
    const Download &download() const { return *_download; }
    const Email &email() const { return *_email; }
    const Dsn &dsn() const { return _email->dsn(); }
    const Resolver &resolver() const { return *_resolver; }
    const Plugins &plugins() const { return *_plugins; }
    const Spool &spool() const { return *_spool; }
    const Rabbit &rabbit() const { return *_rabbit; }
    const Delayed &delayed() const { return *_delayed; }
    const Temporary &temporary() const { return *_temporary; }
    const Cluster &cluster() const { return *_cluster; }
    const SMTP &smtp() const { return *_smtp; }
    const Web &web() const { return *_web; }
    /// The received-messages log and the download log; "send" is in rabbit(), "www" in web().
    const Log &receivedLog() const { return *_received; }
    const Log &downloadLog() const { return *_downloads; }

    /// The broker address in use from now on; std::out_of_range past the list.
    void rabbit(size_t index);
    void cluster(size_t index);

    /// Start-up warnings, each once, for the application log.
    const std::vector<std::string> &warnings() const { return _warnings; }
    /// The application log's destinations ("application-log").
    const Norvander::Logging::Options &logging() const { return *_logging; }

private:
    /// Reads the chain starting at the main file into the reader.
    void chain(const std::string &first);

    Norvander::Toolbox::Options _options;
    Proxy _proxy;
    std::string _path;
    std::unique_ptr<Cli> _cli;
    std::unique_ptr<Server> _server;
    std::unique_ptr<Identifier> _identifier;
    std::unique_ptr<Database> _database;
    std::unique_ptr<Storage> _storage;
    std::unique_ptr<Download> _download;
    std::unique_ptr<Email> _email;
    std::unique_ptr<Resolver> _resolver;
    std::unique_ptr<Plugins> _plugins;
    std::unique_ptr<Spool> _spool;
    std::unique_ptr<Rabbit> _rabbit;
    std::unique_ptr<Delayed> _delayed;
    std::unique_ptr<Temporary> _temporary;
    std::unique_ptr<Cluster> _cluster;
    std::unique_ptr<SMTP> _smtp;
    std::unique_ptr<Web> _web;
    std::unique_ptr<Log> _received;
    std::unique_ptr<Log> _downloads;
    std::vector<std::string> _warnings;
    std::unique_ptr<Norvander::Logging::Options> _logging;
};

} // namespace Config

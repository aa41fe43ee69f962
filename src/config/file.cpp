#include "config/file.h"

#include "config/directory.h"
#include "config/keys.h"
#include "config/realpath.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <vector>

namespace Config
{

namespace
{

const char *prefix = "kestrom";
const char *applicationLog = "syslog,/var/log/kestrom/kestrom.log";

const char *receivedFormat = "[{$date}]{if $json.message_id} {$json.message_id} {/if}<{$json.envelope}> "
                             "<{$json.recipient}> [{$json.connection.remote_ip}] [{$json.connection.local_ip}]";

// getopt permutes the array it reads; the caller's argv stays as main got it.
bool parse(Norvander::Toolbox::Options &options, int argc, const char **argv)
{
    std::vector<const char *> copy(argv, argv + argc);
    copy.push_back(nullptr);
    return options.parse(argc, copy.data());
}

// The global file, named after the program: kestrom-<suffix> reads config-<suffix>.txt.
std::string global(int argc, const char **argv)
{
    std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    auto slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    std::string program = std::string(prefix) + "-";
    if (name.size() > program.size() && name.compare(0, program.size(), program) == 0)
        return "/etc/kestrom/config-" + name.substr(program.size()) + ".txt";
    return "/etc/kestrom/config.txt";
}

// Files are told apart by what they are, so that two spellings of one file end a chain as well.
std::string identity(const std::string &path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? buffer : path;
}

} // namespace

File::File(int argc, const char **argv) : _options(variables, booleans), _proxy(_options)
{
    // The first reader only finds the main file; the second then takes the
    // files first, so that the environment and the command line override them.
    Norvander::Toolbox::Options first(variables, booleans);
    first.parseEnv(prefix);
    if (!Config::parse(first, argc, argv)) throw std::runtime_error(first.error() + "\n\n" + usage());

    if (first.contains("config-file"))
        _path = first.get("config-file");
    else if (!first.contains("ignore-global-config"))
    {
        _path = global(argc, argv);
        struct stat status;
        // only the default may be missing: a fresh machine has no configuration yet
        if (stat(_path.c_str(), &status) != 0 && errno == ENOENT) _path.clear();
    }
    chain(_path);
    _options.parseEnv(prefix);
    Config::parse(_options, argc, argv);

    _cli = std::make_unique<Cli>(_proxy, argc, argv);
    _server = std::make_unique<Server>(_proxy);
    _identifier = std::make_unique<Identifier>(_proxy, _server->ips());
    _database = std::make_unique<Database>(_proxy, *_identifier);
    _storage = std::make_unique<Storage>(_proxy);
    _download = std::make_unique<Download>(_proxy);
    _email = std::make_unique<Email>(_proxy, *_identifier);
    _resolver = std::make_unique<Resolver>(_proxy);
    _plugins = std::make_unique<Plugins>(_proxy);
    _spool = std::make_unique<Spool>(_proxy);
    _rabbit = std::make_unique<Rabbit>(_proxy);
    _delayed = std::make_unique<Delayed>(_proxy);
    _temporary = std::make_unique<Temporary>(_proxy);
    _cluster = std::make_unique<Cluster>(_proxy);
    _smtp = std::make_unique<SMTP>(_proxy);
    _web = std::make_unique<Web>(_proxy);
    _received = std::make_unique<Log>(_proxy, "received", receivedFormat);
    _downloads = std::make_unique<Log>(_proxy, "download", "[{$date}] {$url}");
    // Two writers appending records to one file would interleave them into garbage.
    std::set<std::string> binaries;
    for (const Log *log :
         std::initializer_list<const Log *>{&_rabbit->log(), &_web->log(), _received.get(), _downloads.get()})
        if (!binaries.insert(log->binary()).second) throw std::runtime_error("logfile already in use");
    if (_web->loginless()) _warnings.push_back("[Web] no console login is accepted: set www-password or www-auth");

    _logging = std::make_unique<Norvander::Logging::Options>(_proxy.get("application-log", applicationLog));
    if (!_proxy.contains("application-log"))
        defaultDirectory("/var/log/kestrom", _server->user());
    else
        for (const auto &file : _logging->files())
            RealPath check(file);
}

void File::chain(const std::string &first)
{
    std::set<std::string> seen;
    for (std::string name = first; !name.empty() && seen.insert(identity(name)).second;
         name = _options.get("config-file"))
    {
        if (!_options.parse(name))
            throw std::runtime_error("Unable to load config file " + name + ": " + _options.error());
    }
}

void File::rabbit(size_t index)
{
    if (index >= _rabbit->_addresses.size()) throw std::out_of_range("no broker address " + std::to_string(index));
    _rabbit->_index = index;
}

void File::cluster(size_t index)
{
    if (index >= _cluster->_addresses.size()) throw std::out_of_range("no cluster address " + std::to_string(index));
    _cluster->_index = index;
}

} // namespace Config

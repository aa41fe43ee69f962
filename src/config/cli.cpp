/*
 * Takes the switches, envelope and recipients of a submission from the parsed command line; the
 * first malformed address ends construction with an exception.
 */
#include "config/cli.h"

#include "config/proxy.h"

#include <stdexcept>

namespace Config
{

namespace
{

Norvander::Mime::Address address(const std::string &text, const char *what)
{
    try
    {
        return Norvander::Mime::Address(text.data(), text.size(), true);
    }
    catch (const std::exception &)
    {
        // The parser's own text is replaced by one that names the input, such as "joe@ is not a
        // valid recipient address".
        throw std::runtime_error(text + " is not a valid " + what + " address");
    }
}

} // namespace

Cli::Cli(const Proxy &proxy, int argc, const char **argv)
    : _argc(argc), _argv(argv), _extractRecipients(proxy.contains("extract-recipients")),
      _ignoreDot(proxy.contains("ignore-dot")), _listIps(proxy.contains("list-ips")),
      _version(proxy.contains("version")), _listCluster(proxy.contains("list-cluster")),
      _repairDatabase(proxy.contains("repair-database")), _purgeDatabase(proxy.contains("purge-database")),
      _notifyCluster(proxy.contains("notify-cluster"))
{
    // An absent option leaves the optional empty, while a present one is parsed whatever its
    // value.
    if (proxy.contains("envelope")) _envelope.emplace(address(proxy.get("envelope"), "envelope"));
    for (unsigned i = 0; i < proxy.argc(); ++i)
        _recipients.push_back(address(proxy.arg(i), "recipient"));
}

} // namespace Config

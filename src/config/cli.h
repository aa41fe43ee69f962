#pragma once
#include "mime/address.h"

#include <optional>
#include <vector>

namespace Config
{

class Proxy;

/// The command-line section: the arguments, the action switches, and the submission's envelope and recipients.
class Cli
{
public:
    /// Every address strictly parsed: "<text> is not a valid envelope address" / "... recipient address".
    Cli(const Proxy &proxy, int argc, const char **argv);
    virtual ~Cli() = default;

    /// The program's own argument count and arguments, as main got them.
    int argc() const { return _argc; }
    const char **argv() const { return _argv; }

    bool extractRecipients() const { return _extractRecipients; }
    bool ignoreDot() const { return _ignoreDot; }
    bool listIps() const { return _listIps; }
    bool version() const { return _version; }
    bool listCluster() const { return _listCluster; }
    bool repairDatabase() const { return _repairDatabase; }
    bool purgeDatabase() const { return _purgeDatabase; }
    bool notifyCluster() const { return _notifyCluster; }

    const std::optional<Norvander::Mime::Address> &envelope() const { return _envelope; }
    /// One per positional argument, in order.
    const std::vector<Norvander::Mime::Address> &recipients() const { return _recipients; }

private:
    int _argc;
    const char **_argv;
    bool _extractRecipients, _ignoreDot, _listIps, _version, _listCluster, _repairDatabase, _purgeDatabase,
        _notifyCluster;
    std::optional<Norvander::Mime::Address> _envelope;
    std::vector<Norvander::Mime::Address> _recipients;
};

} // namespace Config

#pragma once
#include "dns/resolver/ip.h"

#include <functional>
#include <string>
#include <vector>

namespace DNS
{
class Operation;
class Response;
} // namespace DNS

namespace Norvander::Dns::Spf2
{

class Context;

/**
 * The host names of the client address that are forward-confirmed: a PTR name
 * counts when its A (IPv4 client) or AAAA (IPv6 client) records hold the
 * client. Only the first 10 PTR names are tried, whatever the reverse zone
 * lists, since its owner is the client's, not the sender's. Failed lookups only
 * leave names out. Destruction cancels what is still pending.
 */
class ValidatedDomains
{
public:
    using Waiting = std::function<void(const ValidatedDomains &)>;

    /// Starts the PTR query of the client.
    explicit ValidatedDomains(Context &context);
    ValidatedDomains(const ValidatedDomains &) = delete;
    ValidatedDomains &operator=(const ValidatedDomains &) = delete;
    virtual ~ValidatedDomains();

    /// Calls continuation once the names are complete: at once when they are.
    void wait(Waiting continuation);
    bool complete() const { return _pending.empty(); }

    const std::vector<std::string> &names() const { return _names; }
    /// Whether the PTR query found nothing (NXDOMAIN, or no PTR record): a void lookup of each ptr term.
    bool empty() const { return _empty; }

    /// The p macro's value for the record of domain: the domain itself, a name below it, any name, or "unknown".
    std::string choose(const std::string &domain) const;
    /// Whether a validated name is target or lies below it.
    bool below(const std::string &target) const;

private:
    void start(const std::string &name, int type);
    void onResolved(const DNS::Operation *operation, const DNS::Response &response, const std::string &name);
    void done(const DNS::Operation *operation);

    Context &_context;
    DNS::Ip _client;
    std::vector<std::string> _names;
    std::vector<DNS::Operation *> _pending;
    std::vector<Waiting> _waiting;
    bool _empty = false;
};

} // namespace Norvander::Dns::Spf2

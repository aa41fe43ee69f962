#pragma once
#include "dns/resolver/ip.h"

#include <strings.h>

#include <list>
#include <map>
#include <memory>
#include <string>

namespace DNS
{

class Handler;
class Operation;
class Request;

/// The table of a hosts file; copies share the stored names.
class Hosts
{
public:
    struct HostnameCompare
    {
        bool operator()(const char *a, const char *b) const { return strcasecmp(a, b) < 0; }
    };

    Hosts();
    /// Throws "<path>: failed to open file".
    explicit Hosts(const char *path);
    virtual ~Hosts() = default;

    /// False when the file cannot be opened.
    bool load(const char *path);

    /// The first address in file order listed for the name with this version (any when 0), or null.
    const Ip *lookup(const char *name, unsigned version = 0) const;
    /// The first name in file order listed for the address, or null.
    const char *lookup(const Ip &ip) const;

    /// Answers the request's first question from the table through handler->onReceived(operation, ...).
    void notify(const Request &request, Handler *handler, const Operation *operation) const;

private:
    std::shared_ptr<std::list<std::string>> _names;
    std::multimap<const char *, Ip, HostnameCompare> _byName;
    std::multimap<Ip, const char *> _byAddress;
};

} // namespace DNS

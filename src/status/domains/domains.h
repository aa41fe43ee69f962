#pragma once
#include "status/domains/domain.h"

#include <cstddef>
#include <functional>
#include <map>
#include <utility>

namespace Capacity
{
class Settings;
}

namespace Local
{
class DNS;
}

namespace Status
{

class DomainRoot;
class Tag;

/**
 * All destination domains of the delivery state, owned by the root, keyed by (name, smarthost flag): the ASCII
 * form of the name compared without regard to case, recipient domains before smarthost hosts of the same name.
 * Domains live by value in the map and never move. Main loop only.
 */
class Domains
{
public:
    /// The order of the keys: case-insensitive ASCII name, then the smarthost flag, false first.
    class Less
    {
    public:
        bool operator()(const std::pair<Norvander::Dns::Hostname, bool> &a,
                        const std::pair<Norvander::Dns::Hostname, bool> &b) const;
    };

    explicit Domains(DomainRoot *root);
    Domains(const Domains &) = delete;
    Domains &operator=(const Domains &) = delete;
    virtual ~Domains();

    /**
     * The domain of the key, created when missing with the spelling of this request. Creating it may already
     * install it into a group before this returns. The reference stays valid until a cleanup step removes it.
     */
    Domain &get(const Norvander::Dns::Hostname &name, bool smarthost);

    /// Calls the function for every domain in key order; returns the number of domains.
    size_t operator()(const std::function<void(Domain &domain)> &callback);
    size_t operator()(const std::function<void(const Domain &domain)> &callback) const;
    size_t size() const { return _domains.size(); }

    /// Every domain drops its waiting messages, all of them or those with the tag.
    void release(bool all);
    void release(const Tag &tag);
    /// Hand new settings to every domain, in key order.
    void refresh(const Local::DNS &dns);
    void refresh(const Capacity::Settings &settings);

    /// Visits at most `max` domains from where the previous step stopped; returns the number removed.
    size_t cleanup(unsigned long max);

private:
    using Map = std::map<std::pair<Norvander::Dns::Hostname, bool>, Domain, Less>;

    DomainRoot *_root;
    Map _domains;
    /// Where the next cleanup step continues; the end when it starts over.
    Map::iterator _cursor;
};

} // namespace Status

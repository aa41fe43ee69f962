#pragma once
#include "database/hash.h"
#include "dns/hostname.h"
#include "local/pause.h"

#include <cstdint>
#include <list>
#include <vector>

namespace Config
{
class Identifier;
}
namespace Norvander::Sql
{
class Connection;
}

namespace Local
{

/// One pause as applied to a delivery-state object.
class Paused
{
public:
    Paused() = default;
    Paused(int64_t id, Norvander::Dns::Hostname domain, bool cluster)
        : id(id), domain(std::move(domain)), cluster(cluster)
    {
    }
    virtual ~Paused() = default;

    /// 0: no pause applies.
    int64_t id = 0;
    /// Empty when the pause names no domain.
    Norvander::Dns::Hostname domain;
    /// Whether every server of the cluster applies the pause.
    bool cluster = false;
};

/**
 * The pauses that apply to this server and had not expired when the group was loaded:
 * an expired pause only goes with the next load, which the loader schedules for the
 * earliest expiry.
 */
class Pauses
{
public:
    /// What `traverseToTags` hands the pauses to; the delivery state implements it.
    class Extractor
    {
    public:
        /// Once per pause, main loop only; `tag` is empty for a pause of every message.
        virtual void process(const std::string &tag, const Paused &paused) = 0;
        virtual ~Extractor() = default;
    };

    /// Rows of other servers and rows expired at `now` (epoch seconds) are not read;
    /// invalid rows are skipped; a failing query throws.
    Pauses(Norvander::Sql::Connection &connection, const Config::Identifier &identifier, long now);
    virtual ~Pauses();

    /// The untagged pause of everything from everywhere, or id 0.
    Paused everything() const;
    /// Every untagged-source pause of the domain (letter case ignored), server pauses first.
    void traverseToTags(const Norvander::Dns::Hostname &domain, Extractor *extractor) const;

    /// Rows of this server alone, in row order.
    const std::vector<Pause> &serverPauses() const { return _serverPauses; }
    /// Rows of server 0, which every server applies, in row order.
    const std::list<Pause> &clusterPauses() const { return _clusterPauses; }
    const Database::Hash &hash() const { return _hash; }

private:
    std::vector<Pause> _serverPauses;
    std::list<Pause> _clusterPauses;
    Database::Hash _hash;
};

} // namespace Local

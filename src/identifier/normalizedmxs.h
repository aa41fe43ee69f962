#pragma once
#include "identifier/mxserver.h"

#include <vector>

namespace Norvander::Dns
{
class MxRecords;
}

namespace Identifier
{

/**
 * The MX list of a domain with preferences replaced by their rank and the servers sorted, so that domains served
 * by the same servers in the same tiers compare equal whatever numbers and spelling their records use.
 */
class NormalizedMxs
{
public:
    NormalizedMxs() = default;
    /// The records come ordered by preference, lowest first; an exchange that is no host name is left out.
    explicit NormalizedMxs(const Norvander::Dns::MxRecords &records);
    virtual ~NormalizedMxs() = default;
    NormalizedMxs(const NormalizedMxs &) = default;
    NormalizedMxs(NormalizedMxs &&) noexcept = default;
    NormalizedMxs &operator=(const NormalizedMxs &) = default;
    NormalizedMxs &operator=(NormalizedMxs &&) noexcept = default;

    /// Whether the answer held at least one record; no part of the comparisons.
    bool records() const { return _records; }
    const std::vector<MxServer> &servers() const { return _servers; }
    size_t size() const { return _servers.size(); }
    bool empty() const { return _servers.empty(); }

    /// Fewer servers order first; equal counts compare server by server.
    bool operator==(const NormalizedMxs &other) const;
    bool operator<(const NormalizedMxs &other) const;

private:
    bool _records = false;
    std::vector<MxServer> _servers;
};

} // namespace Identifier

#pragma once
#include "dns/hostname.h"

#include <cstdint>

namespace Identifier
{

/// One mail server of a normalised MX list: its host and the rank of its preference among the domain's.
class MxServer
{
public:
    MxServer(Norvander::Dns::Hostname host, uint32_t rank) : _host(std::move(host)), _rank(rank) {}
    virtual ~MxServer() = default;
    MxServer(const MxServer &) = default;
    MxServer(MxServer &&) noexcept = default;
    MxServer &operator=(const MxServer &) = default;
    MxServer &operator=(MxServer &&) noexcept = default;

    const Norvander::Dns::Hostname &host() const { return _host; }
    uint32_t rank() const { return _rank; }

    /// Rank, then the ASCII name without regard to case.
    bool operator==(const MxServer &other) const;
    bool operator<(const MxServer &other) const;

private:
    Norvander::Dns::Hostname _host;
    uint32_t _rank;
};

} // namespace Identifier

#pragma once
#include "identifier/ips.h"
#include "identifier/mx.h"

namespace Identifier
{

/// The whole identity of a resolved destination, as the domain-group registry compares it.
class ExpirableDomain
{
public:
    ExpirableDomain() = default;
    ExpirableDomain(MX mx, Ips ips) : mx(std::move(mx)), ips(std::move(ips)) {}
    virtual ~ExpirableDomain() = default;
    ExpirableDomain(const ExpirableDomain &) = default;
    ExpirableDomain(ExpirableDomain &&) noexcept = default;
    ExpirableDomain &operator=(const ExpirableDomain &) = default;
    ExpirableDomain &operator=(ExpirableDomain &&) noexcept = default;

    MX mx;
    Ips ips;
};

} // namespace Identifier

#pragma once
namespace Norvander::Dns
{
class Hostname;
}

namespace Capacity
{

/**
 * What the capacity settings ask of the delivery state when they are installed: the
 * recipient domains they name must exist (and start resolving) and be kept, and a
 * domain group prefers such a domain as its display name. Called on the main loop.
 */
class Recipients
{
public:
    virtual ~Recipients() = default;
    /// Gets the ordinary (not smarthost) recipient domain, creating it when new, and
    /// marks it as named by a setting.
    virtual void name(const Norvander::Dns::Hostname &domain) = 0;
};

} // namespace Capacity

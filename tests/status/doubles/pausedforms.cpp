// The pause sets of the pairs with domain groups, until their row selection lands: none selects a row, so those
// pairs are never paused.
#include "status/paused.h"

namespace Status
{

Paused::Paused(const Local::Pauses &, int, const std::set<Norvander::Dns::Hostname> &) {}
Paused::Paused(const Local::Pauses &, const Norvander::Dns::IpAddress &, const std::set<Norvander::Dns::Hostname> &) {}

} // namespace Status

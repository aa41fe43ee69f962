// PoolIp, until it lands: the doubles make none, so only what destroying and cleaning its owner needs.
#include "status/poolip.h"

namespace Status
{

PoolIp::~PoolIp() = default;
void PoolIp::onConnected(Watcher *) {}
void PoolIp::onConnected(Watcher *, const Tag &) {}
void PoolIp::onOutdated(Watcher *, long, bool) {}
void PoolIp::onOutdated(Watcher *, const Tag &, long, bool) {}
bool PoolIp::used() const
{
    return true;
}

} // namespace Status

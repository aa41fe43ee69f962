// MtaIp, until it lands: the doubles make none, so only what destroying, cleaning and releasing its owner needs.
#include "status/mtaip.h"

namespace Status
{

MtaIp::~MtaIp() = default;
void MtaIp::onConnected(Watcher *) {}
void MtaIp::onConnected(Watcher *, const Tag &) {}
void MtaIp::onOutdated(Watcher *, long, bool) {}
void MtaIp::onOutdated(Watcher *, const Tag &, long, bool) {}
void MtaIp::onIdle() {}
bool MtaIp::used() const
{
    return true;
}
void MtaIp::cleanup() {}
void MtaIp::release() {}
void MtaIp::release(const Tag &) {}

} // namespace Status

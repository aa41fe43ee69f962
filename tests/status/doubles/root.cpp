// The root's operations that land with the objects it owns (the timer, the saves, the sending MTAs' facts, the
// activations, the per-second report): each records that it was called.
#include "status/root.h"
#include "status/doubles/journal.h"

namespace Status
{

void Root::onExpired()
{
    Doubles::record("root.onExpired");
}

void Root::onSaved(const Database::UpdateFlag &)
{
    Doubles::record("root.onSaved");
}

void Root::onOutdated(Status::Watcher *, long, bool)
{
    Doubles::record("root.onOutdated");
}

void Root::onOutdated(Status::Watcher *, const Tag &, long, bool)
{
    Doubles::record("root.onOutdated(tag)");
}

void Root::mtaIp(const Norvander::Dns::IpAddress &, const Norvander::Dns::IpAddress &) {}
void Root::poolIp(int, const Norvander::Dns::IpAddress &) {}
void Root::ip(const Norvander::Dns::IpAddress &) {}
void Root::enforce(const Norvander::Dns::IpAddress &, const Norvander::Dns::Hostname &) {}
void Root::enforce(int, const Norvander::Dns::Hostname &) {}
void Root::domain(const Norvander::Dns::Hostname &) {}

} // namespace Status

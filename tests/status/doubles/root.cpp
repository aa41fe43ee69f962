// The root's operations that land with the objects it owns (the timer, the saves, the sending MTAs' facts, the
// activations, the per-second report): each records that it was called.
#include "status/root.h"
#include "status/doubles/journal.h"

namespace Status
{

void Root::proceed(const DomainGroup *, const std::shared_ptr<Email::Message> &)
{
    Doubles::record("root.proceed(message)");
}

void Root::mtaIp(const Norvander::Dns::IpAddress &, const Norvander::Dns::IpAddress &) {}
void Root::poolIp(int, const Norvander::Dns::IpAddress &) {}
void Root::ip(const Norvander::Dns::IpAddress &) {}
void Root::enforce(const Norvander::Dns::IpAddress &, const Norvander::Dns::Hostname &) {}
void Root::enforce(int, const Norvander::Dns::Hostname &) {}
void Root::domain(const Norvander::Dns::Hostname &) {}

} // namespace Status

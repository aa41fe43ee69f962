// The root's operations that land with the objects it owns (the timer, the saves, the per-second report): each
// records that it was called.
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

void Root::proceed(const DomainGroup *, const std::shared_ptr<Email::Message> &)
{
    Doubles::record("root.proceed(message)");
}

} // namespace Status

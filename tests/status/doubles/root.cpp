// The root's operations that land with the objects it owns (the timer, the saves, the per-second report): each
// records that it was called.
#include "status/root.h"
#include "status/doubles/journal.h"

namespace Status
{

void Root::proceed(const DomainGroup *, const std::shared_ptr<Email::Message> &)
{
    Doubles::record("root.proceed(message)");
}

} // namespace Status

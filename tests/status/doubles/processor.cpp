// The routing decision as the tests of queue passes see it: no message can be routed. Each call is recorded with the
// "n" of the message's record, so that tests see which messages an idle pass tried.
#include "email/message.h"
#include "status/doubles/journal.h"
#include "status/root/root.h"

#include <string>

namespace Status
{

bool Root::decide(const Email::Deliverable &deliverable, const QueueGroup &)
{
    Doubles::record("queue.process(" + std::to_string(deliverable.message()->record.value()["n"].numeric()) + ")");
    return false;
}

} // namespace Status

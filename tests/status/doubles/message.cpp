// The sending MTA of a message, until the sending MTAs land: the first MTA of the root.
#include "email/message.h"
#include "status/mtas.h"
#include "status/root.h"

namespace Email
{

Status::Mta *Message::mta(Status::Root *root) const
{
    return root->mtas().get();
}

} // namespace Email

// The tags of a message: the delivery state knows the message record, the tag layer below it does not.
#include "status/base/tags.h"
#include "email/message.h"
#include "status/queues/deliverable.h"

namespace Status
{

Tags::Tags(const std::shared_ptr<Email::Message> &message) : Tags(message->tags()) {}

Tags::Tags(const Email::Deliverable &deliverable) : Tags(deliverable.message()) {}

} // namespace Status

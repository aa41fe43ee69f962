// The settings' rules applied to message records: they live here, so that the
// settings library does not link the message record.
#include "email/message.h"
#include "local/address.h"
#include "local/suppression.h"

namespace Local
{

bool Suppression::match(const std::shared_ptr<const Email::Message> &message) const
{
    const auto &recipient = message->recipient;
    if (!recipient.valid()) return false;
    const auto &local = recipient.local();
    return match(recipient.domain(), local.data(), local.size());
}

bool Address::matches(const Email::Address &address) const
{
    return matches(address.utf8().c_str());
}

} // namespace Local

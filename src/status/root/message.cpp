// The sending MTA of a message: the message record names addresses, the delivery state knows which of them are
// sending MTAs.
#include "email/message.h"
#include "status/mtas/mtas.h"
#include "status/root/root.h"

namespace Email
{

Status::Mta *Results::mta(Status::Root *root) const
{
    // no result yet: a record held as text stays so
    if (_size == 0) return nullptr;
    expand();
    if (_array.type() != fjson_type_array) return nullptr;
    for (size_t index = _array.size(); index-- > 0;)
    {
        Norvander::JSON::Value from = _array.get(static_cast<int>(index))["from"];
        if (from.type() != fjson_type_string) continue;
        try
        {
            if (auto *mta = root->mtas().get(Norvander::Dns::IpAddress(from.c_str()))) return mta;
        }
        catch (const std::exception &)
        {
            // not an address: an older result may name one
        }
    }
    return nullptr;
}

Status::Mta *Message::mta(Status::Root *root) const
{
    if (auto *mta = results.mta(root)) return mta;
    for (size_t index = 0; index < ips.size(); ++index)
        if (auto *mta = root->mtas().get(ips[index])) return mta;
    return root->mtas().get();
}

} // namespace Email

// The sending MTA of a message: the message record names addresses, the delivery state knows which of them are
// sending MTAs.
#include "email/message.h"
#include "status/mtas/mtas.h"

namespace Status
{

Mta *Mtas::get(const Email::Message &message)
{
    const Email::Results &results = message.results;
    // no result yet: a record held as text stays so
    if (results.size() != 0)
    {
        const Norvander::JSON::Value &array = results.array();
        if (array.type() == fjson_type_array)
            for (size_t index = array.size(); index-- > 0;)
            {
                Norvander::JSON::Value from = array.get(static_cast<int>(index))["from"];
                if (from.type() != fjson_type_string) continue;
                try
                {
                    if (auto *mta = get(Norvander::Dns::IpAddress(from.c_str()))) return mta;
                }
                catch (const std::exception &)
                {
                    // not an address: an older result may name one
                }
            }
    }
    for (size_t index = 0; index < message.ips.size(); ++index)
        if (auto *mta = get(message.ips[index])) return mta;
    return get();
}

} // namespace Status

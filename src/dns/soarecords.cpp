#include "dns/soarecords.h"

#include <resolv.h>

namespace Norvander::Dns
{

SoaRecord::SoaRecord(ns_msg *message, int index) : Record(message, index, ns_t_soa)
{
    const unsigned char *position = data();
    const unsigned char *end = data() + size();
    char buffer[1025];
    // The names are expanded against the whole message (they may point back into it), but
    // must start inside this record's data.
    auto expand = [&](std::string &target)
    {
        if (position >= end) return false;
        int length = dn_expand(record().messageStart(), record().messageEnd(), position, buffer, sizeof buffer);
        if (length < 0) return false;
        target = buffer;
        position += length;
        return true;
    };
    if (!expand(_nameserver) || !expand(_mailbox)) return;
    if (end - position < 20) return;
    uint32_t *numbers[] = {&_serial, &_refresh, &_retry, &_expire, &_minimum};
    for (uint32_t *number : numbers)
    {
        *number = ns_get32(position);
        position += 4;
    }
}

} // namespace Norvander::Dns

/*
 * Checks an answer's type on construction and reads host names out of its data for the derived
 * records; a wrong type or an unreadable name throws Mismatch.
 */
#include "dns/record.h"

#include <resolv.h>

namespace Norvander::Dns
{

Record::Record(ns_msg *message, int index, uint16_t type) : _record(message, ns_s_an, index)
{
    if (_record.type() != type) throw Mismatch(type, static_cast<uint16_t>(_record.type()));
}

void Record::malformed() const
{
    throw Mismatch(static_cast<uint16_t>(type()), static_cast<uint16_t>(type()));
}

void Record::uncompress(size_t offset, char (&buffer)[1025]) const
{
    if (offset >= size()) malformed();
    // A compressed name may refer back to earlier parts of the message, so the bounds are the
    // message's, not the record's.
    if (ns_name_uncompress(_record.messageStart(), _record.messageEnd(), data() + offset, buffer, sizeof buffer) < 0)
        malformed();
}

} // namespace Norvander::Dns

/*
 * Splits CAA record data into flags, tag and value.
 */
#include "dns/caarecords.h"

#include <cstring>

namespace Norvander::Dns
{

CaaRecord::CaaRecord(ns_msg *message, int index) : Record(message, index, ns_t_caa)
{
    if (size() <= 2) malformed();
    _flags = data()[0];
    size_t taglength = data()[1];
    // Seven bytes of data leave at most five for the tag; the limit of 15 keeps room for the
    // terminator.
    if (taglength == 0 || taglength > 15 || taglength > size() - 2) malformed();
    memcpy(_tag, data() + 2, taglength);
    _tag[taglength] = '\0';
    _value.assign(reinterpret_cast<const char *>(data()) + 2 + taglength, size() - 2 - taglength);
}

} // namespace Norvander::Dns

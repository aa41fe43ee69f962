/*
 * Reads preference and exchange out of an MX answer and orders a list of such records by
 * preference.
 */
#include "dns/mxrecords.h"

#include <algorithm>

namespace Norvander::Dns
{

MxRecord::MxRecord(ns_msg *message, int index) : Record(message, index, ns_t_mx)
{
    // Two bytes of preference and at least one of name; the bytes 0x01 0x2C give 300.
    if (size() < 3) malformed();
    _preference = data()[0] << 8 | data()[1];
    uncompress(2, _hostname);
}

void MxRecords::sort()
{
    std::sort(_records.begin(), _records.end(),
              [](const MxRecord &a, const MxRecord &b) { return a.preference() < b.preference(); });
}

} // namespace Norvander::Dns

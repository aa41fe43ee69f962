#pragma once
#include "dns/record.h"
#include "dns/resources.h"

namespace Norvander::Dns
{

class MxRecord : public Record
{
public:
    MxRecord(ns_msg *message, int index);

    /// 0 to 65535, lowest is tried first.
    int preference() const { return _preference; }
    /// The exchange without a trailing dot ("." for a null MX).
    const char *hostname() const { return _hostname; }

private:
    int32_t _preference;
    char _hostname[1025];
};

class MxRecords : public Resources<MxRecord, ns_t_mx>
{
public:
    using Resources::Resources;

    /// Lowest preference first; equal preferences in no defined order.
    void sort();
};

} // namespace Norvander::Dns

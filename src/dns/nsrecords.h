/*
 * Ties the one-name record to type NS; an answer of another type throws Mismatch and is left out
 * of the list.
 */
#pragma once
#include "dns/namerecord.h"
#include "dns/resources.h"

namespace Norvander::Dns
{

class NsRecord : public NameRecord
{
public:
    NsRecord(ns_msg *message, int index) : NameRecord(message, index, ns_t_ns) {}
};

class NsRecords : public Resources<NsRecord, ns_t_ns>
{
public:
    using Resources::Resources;
};

} // namespace Norvander::Dns

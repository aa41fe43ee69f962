/*
 * Binds the generic name record and record list to the CNAME type, adding no parsing of its own.
 */
#pragma once
#include "dns/namerecord.h"
#include "dns/resources.h"

namespace Norvander::Dns
{

class CnameRecord : public NameRecord
{
public:
    CnameRecord(ns_msg *message, int index) : NameRecord(message, index, ns_t_cname) {}
};

class CnameRecords : public Resources<CnameRecord, ns_t_cname>
{
public:
    using Resources::Resources;
};

} // namespace Norvander::Dns

/*
 * Ties the one-name record to type PTR; an answer of another type throws Mismatch and is left out
 * of the list.
 */
#pragma once
#include "dns/namerecord.h"
#include "dns/resources.h"

namespace Norvander::Dns
{

class PtrRecord : public NameRecord
{
public:
    PtrRecord(ns_msg *message, int index) : NameRecord(message, index, ns_t_ptr) {}
};

class PtrRecords : public Resources<PtrRecord, ns_t_ptr>
{
public:
    using Resources::Resources;
};

} // namespace Norvander::Dns

#include "dns/resolver/record.h"

#include "dns/resolver/message.h"

#include <cstring>
#include <stdexcept>

namespace DNS
{

Record::Record(const ns_msg *handle, ns_sect section, int index)
{
    ns_msg copy = *handle;
    parse(&copy, section, index);
}

// The message's own parse state is used so that reading records in order does not
// walk the section again from its start for every record.
Record::Record(const Message &message, ns_sect section, int index)
{
    parse(message.handle(), section, index);
}

void Record::parse(ns_msg *handle, ns_sect section, int index)
{
    ns_rr rr;
    if (ns_parserr(handle, section, index, &rr) < 0) throw std::runtime_error("failed to parse record");
    memcpy(_name, rr.name, sizeof _name);
    _name[sizeof _name - 1] = '\0';
    _type = ns_rr_type(rr);
    _class = ns_rr_class(rr);
    _ttl = ns_rr_ttl(rr);
    _size = ns_rr_rdlen(rr);
    _data = ns_rr_rdata(rr);
    _start = ns_msg_base(*handle);
    _end = ns_msg_end(*handle);
}

} // namespace DNS

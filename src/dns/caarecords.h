#pragma once
#include "dns/record.h"
#include "dns/resources.h"

#include <string>

namespace Norvander::Dns
{

/// Tag and value as received, without any case change.
class CaaRecord : public Record
{
public:
    /// Mismatch for data of two bytes or less, a tag of 0 or more than 15 bytes, or a tag beyond the data.
    CaaRecord(ns_msg *message, int index);

    uint8_t flags() const { return _flags; }
    bool critical() const { return _flags & 128; }
    const char *tag() const { return _tag; }
    const char *value() const { return _value.data(); }
    size_t length() const { return _value.size(); }

private:
    uint8_t _flags;
    char _tag[16];
    std::string _value;
};

class CaaRecords : public Resources<CaaRecord, ns_t_caa>
{
public:
    using Resources::Resources;
};

} // namespace Norvander::Dns

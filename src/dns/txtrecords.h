#pragma once
#include "dns/record.h"
#include "dns/resources.h"

#include <string>

namespace Norvander::Dns
{

/**
 * The character-strings of a TXT record joined without separator. The text
 * may hold any byte, zero bytes too: its size, not the terminator, ends it.
 */
class TxtRecord : public Record
{
public:
    TxtRecord(ns_msg *message, int index);

    const char *data() const { return _text.data(); }
    size_t size() const { return _text.size(); }
    const std::string &text() const { return _text; }

protected:
    std::string _text;
};

class TxtRecords : public Resources<TxtRecord, ns_t_txt>
{
public:
    using Resources::Resources;
};

} // namespace Norvander::Dns

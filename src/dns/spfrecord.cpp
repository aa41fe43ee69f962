/*
 * Filters TXT records down to SPF policies and finds where the policy starts.
 */
#include "dns/spfrecord.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace Norvander::Dns
{

SpfRecord::SpfRecord(ns_msg *message, int index) : TxtRecord(message, index)
{
    if (_text.size() < 6 || strncasecmp(_text.data(), "v=spf1", 6) != 0 || (_text.size() > 6 && _text[6] != ' '))
        throw Mismatch(ns_t_txt, ns_t_txt);
    // With two spaces, "v=spf1  -all" moves _offset from 6 to 8.
    while (_offset < _text.size() && isspace(static_cast<unsigned char>(_text[_offset])) != 0)
        ++_offset;
}

} // namespace Norvander::Dns

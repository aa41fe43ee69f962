#include "dns/txtrecords.h"

#include <algorithm>

namespace Norvander::Dns
{

TxtRecord::TxtRecord(ns_msg *message, int index) : Record(message, index, ns_t_txt)
{
    const unsigned char *position = Record::data();
    const unsigned char *end = position + Record::size();
    // An empty character-string is a string like any other: publishers split long
    // texts at arbitrary points, and what follows it still belongs to the record.
    // A length that runs past the data is cut at the end of the data.
    while (position < end)
    {
        size_t length = std::min<size_t>(*position, static_cast<size_t>(end - position - 1));
        _text.append(reinterpret_cast<const char *>(position + 1), length);
        position += 1 + length;
    }
}

} // namespace Norvander::Dns

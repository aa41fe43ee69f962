#pragma once
#include "dns/iprange.h"

#include <string>
#include <vector>

/**
 * Address ranges from a configuration text: pieces split at "," and ";",
 * empty pieces skipped, each an address or address/prefix, in text order.
 * A piece that is not a numeric address throws "invalid IP address supplied";
 * on a failed assignment the pieces before it stay.
 */
class IpRanges : public std::vector<Norvander::Dns::IpRange>
{
public:
    IpRanges() = default;
    explicit IpRanges(const std::string &text) { operator=(text); }
    IpRanges &operator=(const std::string &text);
    virtual ~IpRanges() = default;

    /// Whether any range holds the address.
    bool contains(const DNS::Ip &ip) const;
};

namespace Config
{
/// Calls visit(piece, length) for every non-empty piece between "," and ";".
template <typename Visit> void pieces(const std::string &text, Visit &&visit)
{
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size() && text[i] != ',' && text[i] != ';') continue;
        if (i > start) visit(text.data() + start, i - start);
        start = i + 1;
    }
}
} // namespace Config

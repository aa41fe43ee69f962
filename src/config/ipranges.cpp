#include "config/ipranges.h"

IpRanges &IpRanges::operator=(const std::string &text)
{
    clear();
    Config::pieces(text, [this](const char *piece, size_t length) { emplace_back(piece, length); });
    return *this;
}

bool IpRanges::contains(const DNS::Ip &ip) const
{
    for (const auto &range : *this)
        if (range.contains(ip)) return true;
    return false;
}

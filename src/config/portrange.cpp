/*
 * Turns a text such as "25, 587-589" into a flat list of port numbers, here 25, 587, 588, 589. The
 * constructor cuts the text at commas without copying it and has each number checked before it is
 * stored; duplicates are kept.
 */
#include "config/portrange.h"

#include "config/proxy.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace Config
{

namespace
{

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

uint16_t port(std::string_view text)
{
    text = trim(text);
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole item must be digits: "25x" leaves end short of the text, and a number too large
    // for unsigned sets error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        throw std::runtime_error("invalid port \"" + std::string(text) + "\"");
    return static_cast<uint16_t>(value);
}

} // namespace

PortRange::PortRange(const std::string &text)
{
    std::string_view rest(text);
    while (!rest.empty())
    {
        auto comma = rest.find(',');
        std::string_view item = trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        // Empty items are skipped, so "25,,26," gives two ports and an empty text gives an empty
        // list.
        if (item.empty()) continue;
        auto dash = item.find('-');
        if (dash == std::string_view::npos)
        {
            push_back(port(item));
            continue;
        }
        // An open range such as "25-" is refused, because its missing side reaches port() as an
        // empty text.
        unsigned low = port(item.substr(0, dash)), high = port(item.substr(dash + 1));
        if (low > high) std::swap(low, high);
        // The counter is wider than uint16_t: a 16-bit one would wrap after 65535 and the loop
        // would not end.
        for (unsigned value = low; value <= high; ++value)
            push_back(static_cast<uint16_t>(value));
    }
}

PortRange ports(const Proxy &proxy, const char *name, const char *fallback)
{
    return named(name, [&] { return PortRange(proxy.get(name, fallback)); });
}

} // namespace Config

#include "config/ipaddresses.h"

#include "config/ipranges.h"

IpAddresses &IpAddresses::operator=(const std::string &text)
{
    clear();
    Config::pieces(text, [this](const char *piece, size_t length) {
        emplace_back(std::string(piece, length).c_str(), false);
    });
    return *this;
}

#include "email/hash.h"

#include "dns/ipaddress.h"

#include <cstring>

namespace Email
{

void Hash::add(const Norvander::Dns::IpAddress &address)
{
    // memcpy reads the words in host order, which is little-endian on every machine this runs on.
    if (address.version() == 4)
    {
        uint32_t word;
        memcpy(&word, address.data(), sizeof word);
        _value ^= word;
    }
    else
    {
        uint64_t words[2];
        memcpy(words, address.data(), sizeof words);
        _value ^= words[0];
        _value ^= words[1];
    }
    _value *= prime;
}

} // namespace Email

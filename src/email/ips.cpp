#include "email/ips.h"

#include "foundation/toolbox/random.h"

#include "dns/iprange.h"

#include <algorithm>

namespace Email
{

Ips::Ips(const Norvander::JSON::Value &value)
{
    if (value.type() == fjson_type_array)
    {
        for (size_t i = 0, size = value.size(); i < size; ++i)
        {
            auto element = value.get(static_cast<int>(i));
            if (element.type() == fjson_type_null) continue;
            try
            {
                _set.insert(Norvander::Dns::IpAddress(element.str().c_str()));
            }
            catch (const std::exception &)
            {
                // Junk in "ips" restricts nothing.
            }
        }
    }
    fix();
}

void Ips::add(const Norvander::Dns::IpAddress &address)
{
    _set.insert(address);
    fix();
}

void Ips::remove(const Norvander::Dns::IpRange &range)
{
    std::erase_if(_set, [&range](const Norvander::Dns::IpAddress &address) { return range.contains(address); });
    fix();
}

Norvander::JSON::Value Ips::json() const
{
    Norvander::JSON::Value result(fjson_type_array);
    for (const auto &address : _set)
        result.append(Norvander::JSON::Value(DNS::Printable(address).data()));
    return result;
}

bool Ips::operator<(const Ips &other) const
{
    if (_hash != other._hash) return _hash < other._hash;
    return std::lexicographical_compare(_set.begin(), _set.end(), other._set.begin(), other._set.end());
}

void Ips::fix()
{
    _hash = Hash();
    _ipv4.clear();
    _ipv6.clear();
    for (const auto &address : _set)
    {
        _hash.add(address);
        (address.version() == 4 ? _ipv4 : _ipv6).push_back(address);
    }
    // The thread's own generator: seeding a new engine from the system for every rebuild
    // cost almost half of building a message from its record.
    struct Generator
    {
        using result_type = unsigned;
        static constexpr result_type min() { return 0; }
        static constexpr result_type max() { return 2147483646; }
        result_type operator()() { return static_cast<result_type>(Norvander::Toolbox::Random::rand()); }
    } generator;
    std::shuffle(_ipv4.begin(), _ipv4.end(), generator);
    std::shuffle(_ipv6.begin(), _ipv6.end(), generator);
}

} // namespace Email

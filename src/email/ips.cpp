#include "email/ips.h"

#include "foundation/toolbox/random.h"

#include "dns/iprange.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace Email
{

namespace
{

// The thread's own generator: seeding a new engine from the system for every rebuild
// cost almost half of building a message from its record.
struct Generator
{
    using result_type = unsigned;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 2147483646; }
    result_type operator()() { return static_cast<result_type>(Norvander::Toolbox::Random::rand()); }
};

/// The addresses of an "ips" array as one text ("[" for none), or nothing when an element is not a string.
std::string key(const Norvander::JSON::Value &value)
{
    std::string text = "[";
    for (size_t i = 0, size = value.size(); i < size; ++i)
    {
        auto element = value.get(static_cast<int>(i));
        if (element.type() != fjson_type_string) return {};
        text.append(element.c_str(), element.size()).push_back(',');
    }
    return text;
}

} // namespace

Ips::Ips(const Norvander::JSON::Value &value)
{
    // Bulk records name the same addresses over and over (the configured defaults above all): the last set a
    // thread made serves the next message that names the same, read-only.
    thread_local std::string lastkey;
    thread_local std::shared_ptr<const Shared> last;
    if (value.type() != fjson_type_array)
    {
        static const std::shared_ptr<const Shared> none = std::make_shared<const Shared>();
        _shared = none;
        return;
    }
    std::string text = key(value);
    if (last != nullptr && !text.empty() && text == lastkey)
    {
        _shared = last;
        _start = static_cast<uint32_t>(Generator()());
        return;
    }
    auto made = std::make_shared<Shared>();
    for (size_t i = 0, size = value.size(); i < size; ++i)
    {
        auto element = value.get(static_cast<int>(i));
        if (element.type() == fjson_type_null) continue;
        try
        {
            made->set.insert(Norvander::Dns::IpAddress(element.str().c_str()));
        }
        catch (const std::exception &)
        {
            // Junk in "ips" restricts nothing.
        }
    }
    _shared = std::move(made);
    fix();
    if (!text.empty())
    {
        lastkey = std::move(text);
        last = _shared;
    }
}

Ips::Shared &Ips::own()
{
    if (_shared.use_count() != 1) _shared = std::make_shared<Shared>(*_shared);
    // the only holder: no other message reads it
    return const_cast<Shared &>(*_shared);
}

void Ips::add(const Norvander::Dns::IpAddress &address)
{
    own().set.insert(address);
    fix();
}

void Ips::remove(const Norvander::Dns::IpRange &range)
{
    std::erase_if(own().set, [&range](const Norvander::Dns::IpAddress &address) { return range.contains(address); });
    fix();
}

Norvander::JSON::Value Ips::json() const
{
    Norvander::JSON::Value result(fjson_type_array);
    for (const auto &address : set())
        result.append(Norvander::JSON::Value(DNS::Printable(address).data()));
    return result;
}

bool Ips::operator<(const Ips &other) const
{
    if (hash() != other.hash()) return hash() < other.hash();
    return std::lexicographical_compare(set().begin(), set().end(), other.set().begin(), other.set().end());
}

void Ips::fix()
{
    Shared &shared = own();
    shared.hash = Hash();
    shared.ipv4.clear();
    shared.ipv6.clear();
    for (const auto &address : shared.set)
    {
        shared.hash.add(address);
        (address.version() == 4 ? shared.ipv4 : shared.ipv6).push_back(address);
    }
    shared.ipv4.shrink_to_fit();
    shared.ipv6.shrink_to_fit();
    Generator generator;
    std::shuffle(shared.ipv4.begin(), shared.ipv4.end(), generator);
    std::shuffle(shared.ipv6.begin(), shared.ipv6.end(), generator);
    // the lists as shuffled are the order: a set of its own begins at their start
    _start = 0;
}

} // namespace Email

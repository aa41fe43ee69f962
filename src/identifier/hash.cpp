/*
 * Folds each server's rank and name into one running value, so the order of the list counts.
 */
#include "identifier/hash.h"
#include "identifier/normalizedmxs.h"

#include <functional>
#include <string>

namespace Identifier
{

Hash::Hash(const NormalizedMxs &mxs)
{
    constexpr uint64_t prime = 16777619u;
    std::string lower;
    for (const MxServer &server : mxs.servers())
    {
        const char *name = server.host().utf8();
        lower.assign(name == nullptr ? "" : name);
        // Only ASCII letters are lowered; other UTF-8 bytes go into the hash unchanged.
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        _value = (_value ^ server.rank()) * prime;
        _value = (_value ^ static_cast<uint64_t>(std::hash<std::string>{}(lower))) * prime;
    }
}

} // namespace Identifier

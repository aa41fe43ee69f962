#pragma once
#include <cstddef>
#include <cstdint>

namespace DNS
{

/// 16 bits of the system's generator, through a stock per thread (renewed in a forked child); throws when it cannot.
uint16_t random16();

/**
 * Query identifiers, uniform over 1..65535, drawn from the system's generator:
 * an off-path forger must guess them (with the source port), so they must not
 * follow from the identifiers seen before. The one instance `randomids` serves
 * the resolvers of every thread; each thread draws from a stock of its own, so
 * it needs no lock.
 */
class IdGenerator
{
public:
    IdGenerator() = default;
    virtual ~IdGenerator() = default;

    uint16_t generate();

    /// The most lookups that may be in flight at once on one core.
    static constexpr size_t capacity() { return 32768; }
};

extern IdGenerator randomids;

} // namespace DNS

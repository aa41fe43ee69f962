#pragma once
#include <cstdint>
#include <mutex>
#include <random>

namespace DNS
{

/**
 * Query identifiers, uniform over 1..65535. The one instance `randomids` serves
 * the resolvers of every thread, so a draw takes a lock.
 */
class IdGenerator
{
public:
    IdGenerator();
    explicit IdGenerator(unsigned seed);
    virtual ~IdGenerator() = default;

    uint16_t generate();

    /// The most lookups that may be in flight at once on one core.
    static constexpr size_t capacity() { return 32768; }

private:
    std::mutex _mutex;
    std::mt19937 _engine;
    std::uniform_int_distribution<unsigned> _distribution{1, 65535};
};

extern IdGenerator randomids;

} // namespace DNS

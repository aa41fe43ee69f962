#pragma once
#include <cstdint>

namespace Identifier
{

class NormalizedMxs;

/// A fast, in-memory only hash of a normalised MX list (ranks and lower-cased names); never stored or shown.
class Hash
{
public:
    static constexpr uint64_t basis = 2166136261u;

    Hash() = default;
    explicit Hash(const NormalizedMxs &mxs);
    virtual ~Hash() = default;
    Hash(const Hash &) = default;
    Hash &operator=(const Hash &) = default;

    uint64_t value() const { return _value; }
    bool operator==(const Hash &other) const { return _value == other._value; }
    bool operator<(const Hash &other) const { return _value < other._value; }

private:
    uint64_t _value = basis;
};

} // namespace Identifier

#pragma once
#include "foundation/json/value.h"

#include <cstdint>
#include <ostream>

namespace Database
{

/**
 * A set of settings groups, one bit each: which groups a reload reads again,
 * which ones a change touched. The bits travel between cluster instances in
 * "reload" messages, so their values never change.
 */
class UpdateFlag
{
public:
    static constexpr uint32_t addresses = 0x1;
    static constexpr uint32_t dkim = 0x2;
    static constexpr uint32_t dns = 0x4;
    static constexpr uint32_t capacities = 0x8;
    static constexpr uint32_t pools = 0x10;
    static constexpr uint32_t responses = 0x20;
    static constexpr uint32_t rewrites = 0x40;
    static constexpr uint32_t names = 0x80;
    static constexpr uint32_t externalmtas = 0x100;
    static constexpr uint32_t mxpatterngroups = 0x200;
    static constexpr uint32_t iprangegroups = 0x400;
    static constexpr uint32_t pauses = 0x800;
    static constexpr uint32_t errors = 0x1000;
    static constexpr uint32_t tokens = 0x2000;
    static constexpr uint32_t suppressions = 0x4000;
    // 0x8000 belongs to no group
    static constexpr uint32_t notifications = 0x10000;
    static constexpr uint32_t all = 0xFFFFFFFF;

    UpdateFlag(uint32_t mask = 0) : _mask(mask) {}
    /// A boolean, number or numeric text; anything else is the empty set. Numbers
    /// keep their low 32 bits.
    explicit UpdateFlag(const Norvander::JSON::Value &value);
    virtual ~UpdateFlag() = default;

    uint32_t mask() const { return _mask; }
    operator uint32_t() const { return _mask; }
    bool contains(uint32_t bits) const { return (_mask & bits) != 0; }

    UpdateFlag &operator|=(const UpdateFlag &other)
    {
        _mask |= other._mask;
        return *this;
    }

    Norvander::JSON::Value toJSON() const;

private:
    uint32_t _mask;
};

inline UpdateFlag operator|(const UpdateFlag &a, const UpdateFlag &b)
{
    return UpdateFlag(a.mask() | b.mask());
}

/// The names of the groups, in bit order, separated by ", ".
std::ostream &operator<<(std::ostream &stream, const UpdateFlag &flag);

} // namespace Database

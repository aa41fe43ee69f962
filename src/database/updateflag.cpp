#include "database/updateflag.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace Database
{

namespace
{

// By bit number; bit 15 and everything above bit 16 name no group.
constexpr const char *names[] = {
    "addresses", "dkim",   "dns",          "capacities",      "pools",         "responses",
    "rewrites",  "names",  "externalmtas", "mxpatterngroups", "iprangegroups", "pauses",
    "errors",    "tokens", "suppressions", nullptr,           "notifications",
};

uint32_t truncated(double value)
{
    // out of range (and NaN) would be undefined for the cast; such a value keeps the
    // low bits of the nearest 64-bit integer, as a saturating conversion gives
    if (std::isnan(value)) return 0;
    value = std::trunc(value);
    if (value >= 9223372036854775807.0) return static_cast<uint32_t>(std::numeric_limits<int64_t>::max());
    if (value <= -9223372036854775808.0) return static_cast<uint32_t>(std::numeric_limits<int64_t>::min());
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

uint32_t read(const Norvander::JSON::Value &value)
{
    switch (value.type())
    {
    case fjson_type_boolean:
        return value.boolean() ? 1 : 0;
    case fjson_type_double:
        return truncated(value.decimal());
    case fjson_type_int:
        return static_cast<uint32_t>(value.numeric());
    case fjson_type_string:
        return static_cast<uint32_t>(std::strtol(value.c_str(), nullptr, 10));
    default:
        return 0;
    }
}

} // namespace

UpdateFlag::UpdateFlag(const Norvander::JSON::Value &value) : _mask(read(value)) {}

Norvander::JSON::Value UpdateFlag::toJSON() const
{
    return Norvander::JSON::Value(_mask);
}

std::ostream &operator<<(std::ostream &stream, const UpdateFlag &flag)
{
    bool first = true;
    for (unsigned bit = 0; bit < std::size(names); ++bit)
    {
        if (!names[bit] || !(flag.mask() & (1u << bit))) continue;
        if (!first) stream << ", ";
        stream << names[bit];
        first = false;
    }
    return stream;
}

} // namespace Database

#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/// A parameter name with its RFC 2231 section part: name, name*, name*N or name*N*.
class ParamKey
{
public:
    /// Stops before the "="; throws std::runtime_error for an empty name or a bad section part.
    ParamKey(const char *data, size_t size);
    virtual ~ParamKey() = default;

    bool equals(const char *name, size_t length) const;
    bool equals(const ParamKey &other) const { return equals(other.name, other.length); }

    /// Without the section part; views the parsed text.
    const char *name;
    uint64_t length = 0;
    bool partial = false;
    bool extended = false;
    uint64_t section = 0;
    uint64_t consumed = 0;
};

} // namespace Norvander::Mime

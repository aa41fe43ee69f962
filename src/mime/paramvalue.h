#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Mime
{

class ParamKey;

/// A parameter value with its quoting undone and, for a single extended parameter, decoded to UTF-8.
class ParamValue
{
public:
    /// Starts right after the "="; throws std::runtime_error (bad bytes with `strict`, bad charset parts).
    ParamValue(const ParamKey &key, const char *data, size_t size, bool strict);
    explicit ParamValue(std::string value) : value(std::move(value)) {}
    virtual ~ParamValue() = default;

    std::string value;
    /// Bytes of value text taken, quotes included.
    uint64_t consumed = 0;
};

} // namespace Norvander::Mime

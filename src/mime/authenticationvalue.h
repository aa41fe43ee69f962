#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Mime
{

/// A value of Authentication-Results: a quoted string (unquoted) or a token, in which dots and commas are allowed.
class AuthenticationValue
{
public:
    /// Stores the value into `out`; throws std::runtime_error when there is neither, or for a broken quoted string.
    AuthenticationValue(std::string &out, const char *data, size_t size);
    virtual ~AuthenticationValue() = default;

    uint64_t size = 0;
};

} // namespace Norvander::Mime

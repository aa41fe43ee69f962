#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvander::Mime
{

/// A method, result or property keyword of Authentication-Results: letters, digits and hyphens, not ending in one.
class AuthenticationKeyword
{
public:
    /// Stores the keyword into `out`; throws std::runtime_error for no keyword bytes or a final hyphen.
    AuthenticationKeyword(std::string &out, const char *data, size_t size);
    virtual ~AuthenticationKeyword() = default;

    uint64_t size = 0;
};

} // namespace Norvander::Mime

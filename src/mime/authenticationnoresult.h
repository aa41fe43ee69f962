#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Mime
{

/// The "; none" that stands for a value without entries; never throws except for a broken comment.
class AuthenticationNoResult
{
public:
    AuthenticationNoResult(const char *data, size_t size);
    virtual ~AuthenticationNoResult() = default;

    bool found = false;
    /// Through "none" when found, else 0.
    uint64_t size = 0;
};

} // namespace Norvander::Mime

#pragma once
#include <cstddef>

namespace Norvander::Mime
{

/// Whether the text starts with a character; takes it when it does.
class Optional
{
public:
    Optional(const char *data, size_t size, char c) : present(size != 0 && data[0] == c) {}
    virtual ~Optional() = default;

    size_t size() const { return present ? 1 : 0; }

    bool present;
};

} // namespace Norvander::Mime

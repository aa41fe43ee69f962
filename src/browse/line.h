#pragma once
#include <cstddef>

namespace Norvander::Browse
{

/// One header line of a parsed response head: both texts are NUL-terminated in place.
struct Line
{
    char *name = nullptr;
    size_t nameLength = 0;
    char *value = nullptr;
    size_t valueLength = 0;
};

} // namespace Norvander::Browse

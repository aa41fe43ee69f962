#pragma once
#include "ferrolyn/errors.h"
#include "ferrolyn/io.h"

#include <cstddef>
#include <cstdio>

namespace Ferrolyn
{

/// Reads exactly n bytes of a fixed field: EofError when the stream ends first, SystemError when it fails.
inline void readField(FILE *file, void *out, size_t n)
{
    if (ioread(file, out, n) == n) return;
    if (feof(file)) throw EofError();
    throw SystemError();
}

} // namespace Ferrolyn

#include "ferrolyn/library.h"

#include <climits>

namespace Ferrolyn
{

int lz4version()
{
    const auto &version = LZ4_versionNumber();
    return version.valid() ? version() / 10000 : 1;
}

// liblz4 counts in ints: a larger size would wrap into a wrong but plausible one.
int compress(const char *source, char *destination, size_t size, size_t capacity, int level)
{
    if (size > INT_MAX) return 0;
    return LZ4_compress_HC(source, destination, int(size), int(capacity > INT_MAX ? INT_MAX : capacity), level);
}

int uncompress(const char *source, char *destination, size_t size, size_t capacity)
{
    if (size > INT_MAX) return -1;
    return LZ4_decompress_safe(source, destination, int(size), int(capacity > INT_MAX ? INT_MAX : capacity));
}

} // namespace Ferrolyn

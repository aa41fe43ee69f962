#pragma once
/*
 * LZ4 block compression of the record files through the system's liblz4,
 * opened at run time (the library and its bindings are in dynamic/archives.h).
 * Without liblz4 new files can still be created (their version field reads 1),
 * but compress and uncompress throw "Method <name> not found ..." on every
 * call until the library can be bound. Any thread.
 */
#include "dynamic/archives.h"

#include <cstddef>
#include <cstdint>

namespace Ferrolyn
{

/// The major version of the loaded liblz4, or 1 when it or its version call is absent. Never throws.
int lz4version();

/**
 * High-compression LZ4 of size bytes into at most capacity bytes; level 0 is the library's default level.
 * Returns the compressed size, or 0 when it did not fit or a size exceeds what the library takes.
 */
int compress(const char *source, char *destination, size_t size, size_t capacity, int level);

/// The decompressed size, or a negative number for damaged data or data larger than capacity.
int uncompress(const char *source, char *destination, size_t size, size_t capacity);

/// The most that size bytes of LZ4 data can unpack to (one length byte stands for at most 255 bytes of a match).
constexpr uint64_t expansion(uint64_t size)
{
    return size * 255 + 64;
}

} // namespace Ferrolyn

#pragma once
/*
 * The CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, register inverted
 * before and after), as zlib and gzip compute it. Every function continues from
 * a start value, so crc(b, crc(a, s)) == crc(a followed by b, s); a fresh
 * checksum starts at 0 and an empty input returns the start value.
 *
 * All variants give the same result; they differ in speed and table size. The
 * record files use crc32_1byte for short fields and crc32 (below) for data.
 * Pure functions on constant tables: any thread.
 */
#include <cstddef>
#include <cstdint>

namespace Ferrolyn
{

/// Slice k holds the checksum contribution of a byte followed by k zero bytes; slice 0 is the usual byte table.
struct Crc32Lookup
{
    uint32_t slices[16][256];
};

/// The tables, built once at compile time.
const Crc32Lookup &crc32Lookup();

uint32_t crc32_bitwise(const void *data, size_t length, uint32_t crc);
uint32_t crc32_halfbyte(const void *data, size_t length, uint32_t crc);
uint32_t crc32_1byte(const void *data, size_t length, uint32_t crc);
uint32_t crc32_4bytes(const void *data, size_t length, uint32_t crc);
uint32_t crc32_8bytes(const void *data, size_t length, uint32_t crc);
uint32_t crc32_4x8bytes(const void *data, size_t length, uint32_t crc);
uint32_t crc32_16bytes(const void *data, size_t length, uint32_t crc);
/// As crc32_16bytes, with the memory `prefetch` bytes ahead of the data requested early.
uint32_t crc32_16bytes_prefetch(const void *data, size_t length, uint32_t crc, size_t prefetch);
uint32_t crc32_fast(const void *data, size_t length, uint32_t crc);

/// The data path of the record files: bytewise up to the first 8-byte-aligned address, crc32_fast for the rest.
uint32_t crc32(const void *data, size_t length, uint32_t crc);

} // namespace Ferrolyn

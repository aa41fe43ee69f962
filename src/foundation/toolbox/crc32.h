#pragma once
#include <cstddef>
#include <cstdint>

namespace Norvander::Toolbox
{

/**
 * Continues a CRC-32C (Castagnoli) over size bytes, as the SSE4.2 instruction
 * does: crc is the running register, the result the register after the bytes,
 * with no inversion on either side. The RFC 3720 value of a buffer is
 * ~crc32(data, size, 0xFFFFFFFF).
 */
uint32_t crc32(const void *data, size_t size, uint32_t crc);

/// The two paths crc32 chooses between; both give the same result for every input.
uint32_t crc32Table(const void *data, size_t size, uint32_t crc);
/// Only to be called when crc32Hardware() is true.
uint32_t crc32Instruction(const void *data, size_t size, uint32_t crc);
/// Whether the processor has the SSE4.2 crc32 instruction.
bool crc32Hardware();

} // namespace Norvander::Toolbox

/*
 * Converts a split's header between its fields and a fixed little-endian layout, with the checksum
 * word last at offset 20. Both constructors and store() share these offsets, so a change to one
 * must be made in the others.
 */
#include "ferrolyn/splitheader.h"

#include "ferrolyn/crc32.h"
#include "ferrolyn/errors.h"
#include "ferrolyn/field.h"
#include "ferrolyn/library.h"
#include "ferrolyn/number.h"

#include <cstring>

namespace Ferrolyn
{

namespace
{

using Word = Number<uint32_t, LittleEndian>;
using Long = Number<uint64_t, LittleEndian>;

// "SLZ4" read as a little-endian word, and "QRV" in the three upper bytes of one.
constexpr uint32_t older = 0x345A4C53;
constexpr uint32_t letters = 0x56525100;

} // namespace

// The low byte of the word is 0 with record checksums and 1 without. The fields are stored once
// with a zero checksum, and the CRC then covers the 20 bytes before it.
SplitHeader::SplitHeader(bool checksums, uint64_t split, uint32_t block)
    : word(letters | (checksums ? 0 : 1)), version(uint32_t(lz4version())), split(split), block(block), checksum(0)
{
    char bytes[size];
    store(bytes);
    checksum = crc32(bytes, 20, 0);
}

SplitHeader::SplitHeader(FILE *file)
{
    char bytes[size];
    readField(file, bytes, size);
    word = Word::load(bytes);
    version = Word::load(bytes + 4);
    split = Long::load(bytes + 8);
    block = Word::load(bytes + 16);
    checksum = Word::load(bytes + 20);
    // The mask drops the flag byte, so 0x56525100 and 0x56525101 both pass.
    if (word != older && (word & 0xFFFFFF00) != letters) throw HeaderError();
}

void SplitHeader::store(char *out) const
{
    Word::store(word, out);
    Word::store(version, out + 4);
    Long::store(split, out + 8);
    Word::store(block, out + 16);
    Word::store(checksum, out + 20);
}

} // namespace Ferrolyn

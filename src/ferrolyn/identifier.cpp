/*
 * Converts record positions to and from 8 big-endian bytes, split first, and hashes them.
 */
#include "ferrolyn/identifier.h"

#include "ferrolyn/errors.h"
#include "ferrolyn/field.h"
#include "ferrolyn/io.h"
#include "ferrolyn/number.h"

namespace Ferrolyn
{

using Word = Number<uint32_t, BigEndian>;

namespace
{

uint32_t readWord(FILE *file)
{
    unsigned char bytes[4];
    readField(file, bytes, sizeof bytes);
    return Word::load(bytes);
}

} // namespace

Identifier::Identifier(const char *data, size_t length)
{
    if (length < size) throw EofError();
    _split = Word::load(data);
    _ordinal = Word::load(data + 4);
}

// Members initialise in declaration order, so _split takes the first word of the stream;
// reordering the declarations would swap the two.
Identifier::Identifier(FILE *file) : _split(readWord(file)), _ordinal(readWord(file)) {}

size_t Identifier::write(FILE *file) const
{
    Word split(_split), ordinal(_ordinal);
    return iowrite(file, split.data(), Word::width) + iowrite(file, ordinal.data(), Word::width);
}

size_t Identifier::Hash::operator()(const Identifier &identifier) const
{
    uint64_t hash = identifier.split();
    // The shifts apply to the split alone, so (1, 2) and (2, 1) hash apart.
    hash ^= uint64_t(identifier.ordinal()) + 0x9e3779b9 + (hash << 6) + (hash >> 2);
    return size_t(hash);
}

} // namespace Ferrolyn

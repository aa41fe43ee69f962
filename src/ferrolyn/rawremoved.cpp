/*
 * Finds, walks and extends the list of removed identifiers at the end of a stream. The constructor
 * works backwards from the last eight bytes and sets _length and _trailer; traverse() and add()
 * compute their seeks from these, so both rely on the file keeping the length it had then, apart
 * from what add() itself appends.
 */
#include "ferrolyn/rawremoved.h"

#include "ferrolyn/errors.h"
#include "ferrolyn/field.h"
#include "ferrolyn/io.h"
#include "ferrolyn/number.h"

#include <sys/types.h>

namespace Ferrolyn
{

namespace
{

using Count = Number<uint32_t, BigEndian>;
using Magic = Number<uint32_t, LittleEndian>;
constexpr uint32_t magic = 0x135E9400;

uint32_t readCount(FILE *file)
{
    unsigned char bytes[4];
    readField(file, bytes, sizeof bytes);
    return Count::load(bytes);
}

uint32_t readMagic(FILE *file)
{
    unsigned char bytes[4];
    readField(file, bytes, sizeof bytes);
    return Magic::load(bytes);
}

void seek(FILE *file, off_t offset, int whence)
{
    if (fseeko(file, offset, whence) != 0) throw SystemError();
}

bool writeWord(FILE *file, const unsigned char *bytes)
{
    return iowrite(file, bytes, 4) == 4;
}

} // namespace

RawRemoved::RawRemoved(FILE *file)
{
    seek(file, 0, SEEK_END);
    off_t end = ftello(file);
    if (end < 0) throw SystemError();
    _length = uint64_t(end);
    if (_length < overhead) return;

    seek(file, -8, SEEK_END);
    // The tail is read first because its place is known; its count tells how far back the head
    // must lie, so 3 identifiers give 16 + 24 = 40 bytes.
    uint64_t count = readCount(file);
    if (readMagic(file) != magic) return;
    uint64_t size = overhead + Identifier::size * count;
    if (_length < size) return;

    seek(file, off_t(_length - size), SEEK_SET);
    // The head must repeat both words, otherwise record bytes that merely end like a trailer would
    // be cut off the data.
    if (readMagic(file) != magic || readCount(file) != count) return;
    _trailer = size;
    _length -= size;
}

int64_t RawRemoved::traverse(FILE *file, const std::function<void(const Identifier &)> &callback) const
{
    uint64_t count = identifiers();
    if (count == 0) return 0;
    if (fseeko(file, off_t(_length + 8), SEEK_SET) != 0) return -1;
    try
    {
        for (uint64_t i = 0; i < count; ++i)
            callback(Identifier(file));
    }
    catch (...)
    {
        return -1;
    }
    return int64_t(count);
}

bool RawRemoved::add(FILE *file, const Identifier &identifier)
{
    uint64_t count = identifiers();
    if (fseeko(file, -off_t(_trailer), SEEK_END) != 0) return false;
    Magic head(magic);
    Count next(uint32_t(count + 1));
    if (!writeWord(file, head.data()) || !writeWord(file, next.data())) return false;
    // The new identifier replaces the old tail and a fresh tail follows it: going from 2 to 3
    // identifiers, 16 bytes are skipped and the trailer grows from 32 to 40.
    if (fseeko(file, off_t(Identifier::size * count), SEEK_CUR) != 0) return false;
    if (identifier.write(file) < Identifier::size) return false;
    if (!writeWord(file, next.data()) || !writeWord(file, head.data())) return false;
    _trailer = overhead + Identifier::size * (count + 1);
    return true;
}

} // namespace Ferrolyn

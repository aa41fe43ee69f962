/*
 * Builds records from the various sources, reads them from a Reader and encodes, checks and
 * compares them. The scalars do their own encoding; the code here adds the two leading words and
 * the CRC, and keeps _size in step with each scalar added or read, because dump() callers size
 * their buffer from it.
 */
#include "ferrolyn/record.h"

#include "ferrolyn/crc32.h"
#include "ferrolyn/errors.h"
#include "ferrolyn/fastrecord.h"
#include "ferrolyn/input.h"
#include "ferrolyn/number.h"
#include "ferrolyn/reverse.h"

#include <algorithm>

namespace Ferrolyn
{

using Word = Number<uint32_t, BigEndian>;

Record::Record(Multiple<Record> &source) : Record()
{
    if (!source.fill(*this)) throw Eof();
}

// With 2 key scalars and 3 value scalars the identifier is 2 and the count 5, which is enough to
// find the border between key and value again.
Record::Record(const KeyValue &kv) : Record(uint32_t(kv.key.size()))
{
    _scalars.reserve(kv.key.size() + kv.value.size());
    for (const auto &scalar : kv.key)
        add(scalar);
    for (const auto &scalar : kv.value)
        add(scalar);
}

Record::Record(Input &input) : Record()
{
    // A failed input is told apart from an exhausted one first, so that an error is not taken for
    // the normal end.
    if (!input.usable()) throw SystemError();
    if (!input.reader().valid()) throw Eof();
    next(input.reader());
}

Record::Record(Reverse<Input, Record> &reverse) : Record()
{
    if (!reverse.take(*this)) throw Eof();
}

Record::Record(const FastRecord &view) : Record(view.identifier())
{
    _scalars.reserve(view.count());
    for (size_t i = 0; i < view.count(); ++i)
        add(Scalar(view.field(i)));
    _crc = view.crc();
    _removed = view.removed();
}

void Record::next(Reader &reader)
{
    // The flag comes from the reader's own identifier for its current place, not from the
    // identifier word stored in the record, and is looked up before proceed() is called.
    _removed = reader.removed().contains(reader.identifier());
    unsigned char head[8];
    readExactly(reader, head, sizeof head);
    _identifier = Word::load(head);
    uint32_t count = Word::load(head + 4);
    // Checked before reserve(), since a damaged count could otherwise ask for memory for up to
    // 2^32 - 1 scalars.
    if (count > longest) throw InvalidError();
    _size = 8;
    if (count == _scalars.size())
    {
        for (auto &scalar : _scalars)
        {
            scalar = Scalar(reader);
            _size += scalar.size();
        }
    }
    else
    {
        _scalars.clear();
        _scalars.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            _size += _scalars.emplace_back(reader).size();
    }
    reader.proceed();
    if (!reader.raw().checksums()) return;
    readExactly(reader, head, 4);
    _crc = Word::load(head);
}

void Record::reset()
{
    _identifier = 0;
    _scalars.clear();
    _crc = 0;
    _size = 8;
    _removed = false;
}

size_t Record::dump(char *out, bool crc) const
{
    size_t written = Word::store(_identifier, out);
    written += Word::store(uint32_t(_scalars.size()), out + written);
    for (const auto &scalar : _scalars)
        written += scalar.dump(out + written);
    if (!crc) return written;
    // The CRC covers the bytes just written, both leading words included. An int64 and a 3-byte
    // string give 8 + 9 + 12 = 29 bytes, 33 with the CRC.
    return written + Word::store(crc32(out, written, 0), out + written);
}

bool Record::verify() const
{
    char head[8];
    Word::store(_identifier, head);
    Word::store(uint32_t(_scalars.size()), head + 4);
    // Chains the CRC through the parts in dump()'s order, which gives the same value without
    // building the encoding in memory.
    uint32_t crc = crc32_1byte(head, sizeof head, 0);
    for (const auto &scalar : _scalars)
        crc = scalar.crc(crc);
    return crc == _crc;
}

bool Record::operator==(const Record &other) const
{
    return _identifier == other._identifier && _scalars == other._scalars;
}

} // namespace Ferrolyn

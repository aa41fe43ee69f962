#include "ferrolyn/record.h"

#include "ferrolyn/crc32.h"
#include "ferrolyn/errors.h"
#include "ferrolyn/number.h"

#include <algorithm>

namespace Ferrolyn
{

using Word = Number<uint32_t, BigEndian>;

Record::Record(Multiple<Record> &source) : Record()
{
    if (!source.fill(*this)) throw Eof();
}

Record::Record(const KeyValue &kv) : Record(uint32_t(kv.key.size()))
{
    _scalars.reserve(kv.key.size() + kv.value.size());
    for (const auto &scalar : kv.key)
        add(scalar);
    for (const auto &scalar : kv.value)
        add(scalar);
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
    return written + Word::store(crc32(out, written, 0), out + written);
}

bool Record::verify() const
{
    char head[8];
    Word::store(_identifier, head);
    Word::store(uint32_t(_scalars.size()), head + 4);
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

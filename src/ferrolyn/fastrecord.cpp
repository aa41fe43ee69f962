#include "ferrolyn/fastrecord.h"

#include "ferrolyn/crc32.h"
#include "ferrolyn/errors.h"
#include "ferrolyn/input.h"
#include "ferrolyn/number.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ferrolyn
{

namespace
{

using Word = Number<uint32_t, BigEndian>;
using Long = Number<uint64_t, BigEndian>;

// Compares the concatenations a1 a2 and b1 b2 of equal total length.
int compareBytes(const char *a1, size_t n1, const char *a2, const char *b1, size_t m1, const char *b2, size_t total)
{
    for (size_t i = 0; i < total;)
    {
        const char *a = i < n1 ? a1 + i : a2 + (i - n1);
        const char *b = i < m1 ? b1 + i : b2 + (i - m1);
        size_t step = total - i;
        if (i < n1) step = std::min(step, n1 - i);
        if (i < m1) step = std::min(step, m1 - i);
        if (int r = memcmp(a, b, step)) return r;
        i += step;
    }
    return 0;
}

} // namespace

bool CombinedBuffer::read(void *out, size_t n)
{
    if (remaining() < n) return false;
    auto bytes = static_cast<char *>(out);
    for (size_t done = 0; done < n;)
    {
        size_t at = _position;
        const char *from = at < _firstLength ? _first + at : _second + (at - _firstLength);
        size_t left = at < _firstLength ? _firstLength - at : _firstLength + _secondLength - at;
        size_t k = std::min(left, n - done);
        memcpy(bytes + done, from, k);
        done += k;
        _position += k;
    }
    return true;
}

bool CombinedBuffer::skip(size_t n)
{
    if (remaining() < n) return false;
    _position += n;
    return true;
}

RecordSize::RecordSize(CombinedBuffer &buffer, std::vector<uint64_t> reuse) : offsets(std::move(reuse))
{
    offsets.clear();
    unsigned char bytes[8];
    if (!buffer.skip(4) || !buffer.read(bytes, 4)) throw EofError();
    uint32_t count = Word::load(bytes);
    if (count > Record::longest) throw InvalidError();
    offsets.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        offsets.push_back(size);
        if (!buffer.read(bytes, 1)) throw EofError();
        switch (bytes[0])
        {
        case Scalar::Int32:
            if (!buffer.skip(4)) throw EofError();
            size += 5;
            break;
        case Scalar::Int64:
        case Scalar::Double:
            if (!buffer.skip(8)) throw EofError();
            size += 9;
            break;
        case Scalar::String:
        {
            if (!buffer.read(bytes, 8)) throw EofError();
            uint64_t n = Long::load(bytes);
            if (n > Scalar::longest) throw InvalidError();
            if (!buffer.skip(n)) throw EofError();
            size += 9 + n;
            break;
        }
        case Scalar::Null:
            size += 1;
            break;
        default:
            throw InvalidError();
        }
    }
}

FastRecord::FastRecord(uint32_t identifier) : _own(8, 0)
{
    Word::store(identifier, _own.data());
}

FastRecord::FastRecord(Input &input)
{
    if (!input.usable()) throw SystemError();
    if (!input.reader().valid()) throw Eof();
    next(input.reader());
}

FastRecord::FastRecord(Multiple<FastRecord> &source)
{
    if (!source.fill(*this)) throw Eof();
}

void FastRecord::detach()
{
    if (_borrowedLength == 0) return;
    _own.insert(_own.end(), _borrowed, _borrowed + _borrowedLength);
    _borrowed = nullptr;
    _borrowedLength = 0;
}

void FastRecord::next(Reader &reader)
{
    _removed = reader.removed().contains(reader.identifier());
    _own.clear();
    _borrowed = nullptr;
    _borrowedLength = 0;
    for (;;)
    {
        const char *block = reader.cursor();
        size_t available = reader.remaining();
        CombinedBuffer buffer(_own.data(), _own.size(), block, available);
        uint64_t size;
        try
        {
            RecordSize walk(buffer, std::move(_offsets));
            _offsets = std::move(walk.offsets);
            size = walk.size;
        }
        catch (const EofError &)
        {
            // The record goes on in the next block.
            _own.insert(_own.end(), block, block + available);
            reader.seek(available);
            if (reader.remaining() == 0) throw;
            continue;
        }
        // From here on the block may be replaced: an end of the data is the caller's EofError.
        size_t borrowed = size_t(size) - _own.size();
        bool checksums = reader.raw().checksums();
        // The next block replaces the one borrowed from: it is loaded when the record, or the CRC after it,
        // ends at this block's end (by proceed() or the CRC's read), so those bytes are copied first.
        if (available - borrowed < (checksums ? 4u : 1u))
            _own.insert(_own.end(), block, block + borrowed);
        else if (borrowed > 0)
        {
            _borrowed = block;
            _borrowedLength = borrowed;
        }
        reader.consume(borrowed);
        reader.proceed();
        reorganize();
        if (checksums)
        {
            unsigned char bytes[4];
            readExactly(reader, bytes, 4);
            _crc = Word::load(bytes);
        }
        return;
    }
}

uint32_t FastRecord::identifier() const
{
    char bytes[4];
    size_t own = std::min<size_t>(4, _own.size());
    if (own + std::min<size_t>(4 - own, _borrowedLength) < 4) throw EofError();
    if (own > 0) memcpy(bytes, _own.data(), own);
    if (own < 4) memcpy(bytes + own, _borrowed, 4 - own);
    return Word::load(bytes);
}

FastScalar FastRecord::field(size_t index) const
{
    if (index >= _offsets.size()) return FastScalar();
    uint64_t offset = _offsets[index];
    try
    {
        if (offset < _own.size()) return FastScalar(_own[offset], _own.data() + offset + 1, _own.size() - offset - 1);
        offset -= _own.size();
        if (offset >= _borrowedLength) return FastScalar();
        return FastScalar(_borrowed[offset], _borrowed + offset + 1, _borrowedLength - offset - 1);
    }
    catch (...)
    {
        return FastScalar();
    }
}

int FastRecord::compare(const FastRecord &other) const
{
    uint32_t a = identifier(), b = other.identifier();
    if (a != b) return a < b ? -1 : 1;
    if (count() != other.count()) return count() < other.count() ? -1 : 1;
    for (size_t i = 0; i < count(); ++i)
    {
        FastScalar x = field(i), y = other.field(i);
        if (x.type() != y.type()) return x.type() < y.type() ? -1 : 1;
        switch (x.type())
        {
        case Scalar::Int32:
            if (x.int32() != y.int32()) return x.int32() < y.int32() ? -1 : 1;
            break;
        case Scalar::Int64:
            if (x.int64() != y.int64()) return x.int64() < y.int64() ? -1 : 1;
            break;
        case Scalar::String:
        {
            size_t n = std::min(x.length(), y.length());
            if (int r = n > 0 ? memcmp(x.data(), y.data(), n) : 0) return r;
            if (x.length() != y.length()) return x.length() < y.length() ? -1 : 1;
            break;
        }
        case Scalar::Double:
            if (std::fabs(x.real() - y.real()) >= 1e-9) return x.real() < y.real() ? -1 : 1;
            break;
        default:
            break;
        }
    }
    return 0;
}

bool FastRecord::equals(const FastRecord &other) const
{
    return size() == other.size() && compareBytes(_own.data(), _own.size(), _borrowed, other._own.data(),
                                                  other._own.size(), other._borrowed, size()) == 0;
}

uint32_t FastRecord::checksum() const
{
    return crc32(_borrowed, _borrowedLength, crc32(_own.data(), _own.size(), 0));
}

size_t FastRecord::dump(char *out, bool crc) const
{
    if (!_own.empty()) memcpy(out, _own.data(), _own.size());
    if (_borrowedLength > 0) memcpy(out + _own.size(), _borrowed, _borrowedLength);
    if (!crc) return size();
    return size() + Word::store(checksum(), out + size());
}

bool FastRecord::verify() const
{
    return checksum() == _crc;
}

FastRecord &FastRecord::add(const FastScalar &scalar)
{
    detach();
    Word::store(uint32_t(_offsets.size() + 1), _own.data() + 4);
    size_t end = _own.size();
    _offsets.push_back(end);
    _own.resize(end + scalar.size());
    scalar.dump(_own.data() + end);
    return *this;
}

void FastRecord::reset()
{
    _own.assign(8, 0);
    _borrowed = nullptr;
    _borrowedLength = 0;
    _offsets.clear();
    _crc = 0;
    _removed = false;
}

void FastRecord::reorganize()
{
    if (_own.empty() || _borrowedLength == 0) return;
    size_t own = _own.size();
    auto first = std::lower_bound(_offsets.begin(), _offsets.end(), uint64_t(own));
    size_t move = first == _offsets.end() ? _borrowedLength : size_t(*first - own);
    if (move == 0) return;
    _own.insert(_own.end(), _borrowed, _borrowed + move);
    _borrowed += move;
    _borrowedLength -= move;
    if (_borrowedLength == 0) _borrowed = nullptr;
}

} // namespace Ferrolyn

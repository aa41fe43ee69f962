/*
 * Loads one block at a time by following its size word, and moves between splits by the offsets in
 * their headers. The constructor and split() set the range and step to a split with forward();
 * read() calls nextsplit() at an end marker. They share _position, where 0 means failed and the
 * data length or more means ended. Otherwise the stream must stand at _position when read()
 * starts, so code that moves it has to seek back.
 */
#include "ferrolyn/rawinput.h"

#include "ferrolyn/errors.h"
#include "ferrolyn/field.h"
#include "ferrolyn/library.h"
#include "ferrolyn/number.h"
#include "ferrolyn/splitheader.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace Ferrolyn
{

namespace
{

using Word = Number<uint32_t, LittleEndian>;

void seek(FILE *file, uint64_t offset)
{
    if (fseeko(file, off_t(offset), SEEK_SET) != 0) throw SystemError();
}

// Saturates instead of wrapping: first 5 with count UINT64_MAX would otherwise give 4, a range
// that ends before it starts.
uint64_t limit(uint64_t first, uint64_t count)
{
    return first + count < first ? UINT64_MAX : first + count;
}

} // namespace

FILE *openfile(const char *path)
{
    FILE *file = ioopen(path, "r");
    if (!file) throw openError(errno, path, "r");
    return file;
}

// _file is declared before _removed and owns the stream, so a throw from there on still closes it.
RawInput::RawInput(FILE *file, int64_t first, uint64_t count) : _file(file), _removed(file)
{
    reset();
    if (first < 0)
    {
        // A negative first is converted with the size of the first split, rounding up: 2500 bytes
        // in splits of 1000 count as 3, so -1 becomes 2.
        uint64_t size = std::max<uint64_t>(_next - _start, 1);
        first += int64_t((_removed.length() + size - 1) / size);
        if (first < 0) first = 0;
    }
    _limit = limit(uint64_t(first), count);
    forward(uint64_t(first));
}

// Expects _start and _position at the header's own offset, and the stream already behind the
// header.
void RawInput::take(const SplitHeader &header)
{
    _word = header.word;
    // A size of 0, or one that wraps around, would lead back to this or an earlier split, and reading would never
    // end.
    _next = _start + header.split <= _start ? UINT64_MAX : _start + header.split;
    _position += SplitHeader::size;
    _decompressed.clear();
    _block = header.block;
}

void RawInput::reset()
{
    seek(_file.get(), 0);
    _current = _start = _next = _position = 0;
    take(SplitHeader(_file.get()));
}

void RawInput::forward(uint64_t n)
{
    try
    {
        for (uint64_t i = 0; i < n; ++i)
        {
            // The limit is exclusive: with _limit 3, a step on from split 2 throws.
            if (_current + 1 >= _limit || _next >= _removed.length()) throw EofError();
            seek(_file.get(), _next);
            _position = _start = _next;
            take(SplitHeader(_file.get()));
            ++_current;
        }
    }
    catch (const ReadError &)
    {
        // Makes the next read() return 0 instead of going on from wherever the failed step left
        // the stream.
        _position = _removed.length();
        throw;
    }
}

int64_t RawInput::split(uint64_t n, uint64_t count)
{
    try
    {
        _limit = limit(n, count);
        if (n == _current)
        {
            if (fseeko(_file.get(), off_t(_start + SplitHeader::size), SEEK_SET) != 0) return finish(-1);
            _position = _start + SplitHeader::size;
        }
        else if (n < _current)
            reset();
        // Headers lead only forwards, so an earlier split is reached from 0; after reset() the
        // subtraction cannot wrap.
        forward(n - _current);
        return int64_t(currentsplit());
    }
    catch (const SystemError &)
    {
        return finish(-1);
    }
    catch (const ReadError &)
    {
        return 0;
    }
}

int64_t RawInput::nextsplit()
{
    // Tested before forward(), whose exception would move _position to the end; here the place in
    // the current split is kept.
    if (_current + 1 >= _limit || _next >= _removed.length()) return 0;
    try
    {
        forward(1);
        return int64_t(currentsplit());
    }
    catch (const SystemError &)
    {
        return -1;
    }
    catch (const ReadError &)
    {
        return 0;
    }
}

uint64_t RawInput::currentsplit() const
{
    uint64_t length = _removed.length();
    if (_position >= length) return 0;
    return std::min(length - _position, _next - _start);
}

// Stores the outcome in _position, so that the next read() repeats it.
int64_t RawInput::finish(int64_t result)
{
    if (result == 0) _position = _removed.length();
    if (result < 0) _position = 0;
    return result;
}

bool RawInput::decompress()
{
    // A damaged header may claim a block of gigabytes; no block unpacks to more than its bytes can expand to.
    const size_t most = size_t(expansion(_raw.length()));
    const size_t room = std::min<size_t>(_block, most);
    if (_decompressed.capacity() < room) _decompressed.reallocate(room);
    int n = uncompress(_raw.data(), _decompressed.data(), _raw.length(), _decompressed.capacity());
    if (n < 0)
    {
        // A block larger than the header said: one more try with twice the room.
        if (_decompressed.capacity() >= most) return false;
        Buffer larger;
        larger.reallocate(std::min(_decompressed.capacity() * 2, most));
        n = uncompress(_raw.data(), larger.data(), _raw.length(), larger.capacity());
        if (n < 0) return false;
        _decompressed.swap(larger);
    }
    _decompressed.resize(size_t(n));
    // An empty result counts as undecodable, because a length of 0 from read() would mean the end
    // of the data.
    return n > 0;
}

int64_t RawInput::read()
{
    // 0 is free to mark failure, since a block word lies behind a split header.
    if (_position == 0) return -1;
    uint64_t length = _removed.length();
    FILE *file = _file.get();
    try
    {
        for (;;)
        {
            if (_position >= length) return finish(0);
            _raw.clear();
            _compressed = false;
            char bytes[4];
            readField(file, bytes, 4);
            _position += 4;
            uint32_t word = Word::load(bytes);
            if (word == endMarker)
            {
                int64_t r = nextsplit();
                if (r > 0) continue;
                return finish(r);
            }
            uint32_t size = word & ~storedBit;
            if (size == 0) continue;
            // The data and its checksum in one call; the checksum is not verified. The data ends at the trailer.
            uint64_t wanted = std::min<uint64_t>(uint64_t(size) + 4, length - std::min(length, _position));
            // Room for what the file holds, not for what a damaged word claims.
            _raw.reserve(size_t(wanted));
            size_t got = ioread(file, _raw.data(), wanted);
            if (got == 0)
            {
                if (ferror(file)) throw SystemError();
                throw EofError();
            }
            // Drops the checksum: a size of 100 reads up to 104 bytes and keeps at most 100.
            _raw.resize(std::min<size_t>(got, size));
            _position += uint64_t(size) + 4;
            // After a short read the stream catches up with _position. If the data ended inside
            // the block, _position is now past the length and the next read() returns 0.
            if (got < size_t(size) + 4 && fseeko(file, off_t(_position), SEEK_SET) != 0) throw SystemError();
            if (word & storedBit) return int64_t(_raw.length());
            _compressed = true;
            if (!decompress())
            {
                _compressed = false;
                // Stream and _position already stand behind the bad block, so the loop goes on
                // with the following one.
                continue;
            }
            return int64_t(_decompressed.length());
        }
    }
    catch (const SystemError &)
    {
        return finish(-1);
    }
    catch (const ReadError &)
    {
        return finish(0);
    }
}

int64_t RawInput::removals(const std::function<void(const Identifier &)> &callback)
{
    int64_t n = _removed.traverse(_file.get(), callback);
    if (n < 0 || fseeko(_file.get(), off_t(_position), SEEK_SET) != 0) return finish(-1);
    return n;
}

bool RawInput::remove(const Identifier &identifier)
{
    // The seek restores the place for read(), and stdio also requires one between writing and
    // reading an update stream.
    if (_removed.add(_file.get(), identifier) && fseeko(_file.get(), off_t(_position), SEEK_SET) == 0) return true;
    finish(-1);
    return false;
}

bool RawInput::flush()
{
    return fflush(_file.get()) == 0;
}

dev_t RawInput::device() const
{
    struct stat info;
    if (fstat(fileno(_file.get()), &info) != 0) return 0;
    return info.st_dev;
}

} // namespace Ferrolyn

/*
 * Serves records from a chain of blocks: nextblock replaces the current block, and the other
 * Reader methods move a position through it, loading again when it runs out. The ordinal restarts
 * when valid or proceed finds that a load changed the split. Input adds opening, skipping and
 * iteration, and its iterator asks valid before it decodes a record.
 */
#include "ferrolyn/input.h"

#include "ferrolyn/errors.h"

#include <algorithm>
#include <cstring>

namespace Ferrolyn
{

namespace
{

FILE *openat(int directory, const char *path)
{
    FILE *file = ioopen(directory, path);
    if (!file) throw openError(errno, path, "r");
    return file;
}

} // namespace

Reader::Reader(FILE *file, int64_t first, uint64_t count) : _input(file, first, count), _removed(_input) {}

int64_t Reader::nextblock()
{
    int64_t r = _input.read();
    _length = r > 0 ? size_t(r) : 0;
    return r;
}

bool Reader::valid()
{
    if (_position < _length) return true;
    uint64_t split = _input.current();
    int64_t r = nextblock();
    if (r < 0) return false;
    _position = 0;
    if (_input.current() != split) _ordinal = 0;
    return r > 0;
}

uint64_t Reader::proceed()
{
    if (_position < _length) return ++_ordinal;
    // Noted before the load, which may change it: after ordinal 41 the next record is 42 in the
    // same split but 0 in a new one.
    uint64_t split = _input.current();
    if (nextblock() < 0) return _ordinal;
    _position = 0;
    if (_input.current() != split) return _ordinal = 0;
    return ++_ordinal;
}

int64_t Reader::across(void *destination, size_t n)
{
    auto out = static_cast<char *>(destination);
    size_t done = 0;
    while (done < n)
    {
        if (_position >= _length)
        {
            int64_t r = nextblock();
            // A failure gives -1 even after some bytes were copied; the end of the data gives the
            // count so far.
            if (r <= 0) return r < 0 ? -1 : (done > 0 ? int64_t(done) : r);
            _position = 0;
        }
        size_t k = std::min(n - done, _length - _position);
        memcpy(out + done, _input.data() + _position, k);
        _position += k;
        done += k;
    }
    return int64_t(done);
}

uint64_t Reader::seek(uint64_t n)
{
    uint64_t skipped = 0;
    for (;;)
    {
        size_t k = size_t(std::min<uint64_t>(_length - _position, n - skipped));
        _position += k;
        skipped += k;
        // Reaching n at a block's end is not enough: with 4 bytes left, seek(4) goes on to load
        // the next block.
        if (skipped == n && _position < _length) return n;
        int64_t r = nextblock();
        _position = 0;
        if (r <= 0) return skipped;
    }
}

Input::Input(const std::string &path, int64_t first, uint64_t count) : Input(path.c_str(), first, count) {}

Input::Input(const char *path, int64_t first, uint64_t count) : Reader(openfile(path), first, count) {}

Input::Input(int directory, const char *path, int64_t first, uint64_t count)
    : Reader(openat(directory, path), first, count)
{
}

Input::Input(FILE *file, int64_t first, uint64_t count) : Reader(file, first, count) {}

uint64_t Input::seek(uint64_t n)
{
    uint64_t count = 0;
    try
    {
        // The count rises after a record is decoded, so one that throws is not counted.
        for (Record record; count < n; ++count)
            record = Record(*this);
    }
    catch (...)
    {
    }
    return count;
}

uint64_t Input::seek()
{
    return seek(UINT64_MAX);
}

bool Input::split(uint64_t n, uint64_t count)
{
    if (raw().split(n, count) == 0) return false;
    // nextblock sets the length but not the position; an old position would skip the start of the
    // new block.
    restart();
    return nextblock() > 0;
}

void Input::Iterator::step()
{
    do
    {
        if (!_input) return;
        if (!_input->usable()) throw SystemError();
        if (_input->valid())
            _record.next(*_input);
        else
        {
            _input = nullptr;
            // Iterator equality compares the record too, so it is cleared to match end().
            _record.reset();
        }
    } while (_record.removed());
}

} // namespace Ferrolyn

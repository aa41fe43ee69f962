#pragma once
/*
 * Reader turns the blocks of a RawInput into one byte stream across block and
 * split boundaries, counts the records of each split (the ordinal of the next
 * record, from 0 in every split) and knows the removed records. Input opens a
 * file by name, skips records and iterates over them, passing over removed
 * ones. Records are decoded by Record and, without copying, by FastRecord.
 * One thread at a time.
 */
#include "ferrolyn/errors.h"
#include "ferrolyn/identifier.h"
#include "ferrolyn/rawinput.h"
#include "ferrolyn/record.h"
#include "ferrolyn/removed.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace Ferrolyn
{

class Reader
{
public:
    /// Takes the stream; the RawInput's exceptions, and SystemError when the removals cannot be read.
    Reader(FILE *file, int64_t first, uint64_t count);
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    /// Loads the next block: its length, 0 at the end, -1 after a failure.
    virtual int64_t nextblock();
    virtual ~Reader() = default;

    /// Whether another byte can be read; loads the next block when this one is used up.
    bool valid();
    /// Called once after each record's fields: counts the record, loading the next block at this one's end.
    uint64_t proceed();
    /// Copies n bytes across blocks: n, fewer at the end of the data, or -1 after a failure.
    int64_t read(void *destination, size_t n)
    {
        // Records are read field by field, nearly always inside one block.
        if (_length - _position < n) return across(destination, n);
        if (n > 0) memcpy(destination, _input.data() + _position, n);
        _position += n;
        return int64_t(n);
    }
    /// Skips n bytes across blocks; the bytes skipped. Skipping to a block's end loads the next block.
    uint64_t seek(uint64_t n);

    /// The identifier the next record will have.
    Identifier identifier() const { return Identifier(uint32_t(_input.current()), uint32_t(_ordinal)); }
    const Removed &removed() const { return _removed; }
    RawInput &raw() { return _input; }
    const RawInput &raw() const { return _input; }

    /// The unread bytes of the current block; valid until another block is loaded.
    const char *cursor() const { return _input.data() + _position; }
    size_t remaining() const { return _length - _position; }
    /// Takes n (at most remaining()) bytes of the current block without loading the next one.
    void consume(size_t n) { _position += n; }

protected:
    int64_t across(void *destination, size_t n);
    /// Forgets the current block and counts records from 0, as at the start of a split.
    void restart() { _position = _length = 0, _ordinal = 0; }

private:
    RawInput _input;
    size_t _position = 0;
    Removed _removed;
    uint64_t _ordinal = 0;
    size_t _length = 0;
};

/// Reads exactly n bytes of a field: SystemError when the reader fails, EofError when the data ends first.
inline void readExactly(Reader &reader, void *destination, size_t n)
{
    int64_t r = reader.read(destination, n);
    if (r < 0) throw SystemError();
    if (size_t(r) != n) throw EofError();
}

/// A record file, or a range of its splits, opened for reading.
class Input : private Reader
{
public:
    /// count splits from first (counted from the end when negative): OpenError, and the Reader's exceptions.
    explicit Input(const std::string &path, int64_t first = 0, uint64_t count = UINT64_MAX);
    explicit Input(const char *path, int64_t first = 0, uint64_t count = UINT64_MAX);
    Input(int directory, const char *path, int64_t first = 0, uint64_t count = UINT64_MAX);
    /// Takes an open stream.
    explicit Input(FILE *file, int64_t first = 0, uint64_t count = UINT64_MAX);

    /// Reads and discards up to n records; stops at the first exception and returns the records read.
    uint64_t seek(uint64_t n);
    /// Discards the records left; their number.
    uint64_t seek();
    /// Positions on split n for count splits and loads its first block; false when that split cannot be read.
    bool split(uint64_t n, uint64_t count);

    /// False once the input has failed; reading then throws SystemError.
    bool usable() const { return raw().position() != 0; }
    Reader &reader() { return *this; }

    /// Walks the records left, passing over removed ones; SystemError when the input has failed.
    class Iterator
    {
    public:
        Iterator() = default;
        explicit Iterator(Input *input) : _input(input) { step(); }

        const Record &operator*() const { return _record; }
        const Record *operator->() const { return &_record; }
        Iterator &operator++()
        {
            step();
            return *this;
        }
        bool operator==(const Iterator &other) const { return _input == other._input && _record == other._record; }

    private:
        void step();

        Input *_input = nullptr;
        Record _record;
    };

    Iterator begin() { return Iterator(this); }
    Iterator end() { return Iterator(); }
};

} // namespace Ferrolyn

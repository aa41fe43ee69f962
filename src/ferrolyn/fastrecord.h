#pragma once
/*
 * FastRecord: a record read without copying. Its bytes are its own bytes
 * followed by bytes borrowed from the reader's current block; only the part
 * of a record that began in an earlier block is copied. Fields are parsed
 * when asked for. A view that borrows is valid until its reader loads another
 * block (the next next(), or any other read on that reader); detach() ends
 * the borrowing. One thread, with its reader.
 */
#include "ferrolyn/fastscalar.h"
#include "ferrolyn/record.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ferrolyn
{

class Input;
class Reader;

/// Two byte ranges read as one, from a position counted from the start of the first.
class CombinedBuffer
{
public:
    CombinedBuffer(const char *first, size_t firstLength, const char *second, size_t secondLength)
        : _first(first), _firstLength(firstLength), _second(second), _secondLength(secondLength)
    {
    }
    virtual ~CombinedBuffer() = default;

    size_t position() const { return _position; }
    size_t remaining() const { return _firstLength + _secondLength - _position; }
    /// Copies n bytes from the position on and moves past them; false, without moving, when fewer are left.
    bool read(void *out, size_t n);
    /// Moves past n bytes; false, without moving, when fewer are left.
    bool skip(size_t n);

private:
    const char *_first;
    size_t _firstLength;
    const char *_second;
    size_t _secondLength;
    size_t _position = 0;
};

/// The size of one encoded record (without its CRC) and the offsets of its fields, found by walking it.
class RecordSize
{
public:
    /// EofError when the bytes end inside the record, InvalidError for a count, length or type beyond the limits.
    explicit RecordSize(CombinedBuffer &buffer, std::vector<uint64_t> offsets = {});
    virtual ~RecordSize() = default;

    uint64_t size = 8;
    std::vector<uint64_t> offsets;
};

class FastRecord
{
public:
    /// Owns the 8-byte head of a record without fields.
    explicit FastRecord(uint32_t identifier);
    /// The next record of the input: SystemError when it has failed, Eof when no record is left.
    explicit FastRecord(Input &input);
    /// The next record of the source; Eof when it has none.
    explicit FastRecord(Multiple<FastRecord> &source);
    FastRecord(const FastRecord &) = default;
    FastRecord &operator=(const FastRecord &) = default;
    virtual ~FastRecord() = default;

    /// Copies the borrowed bytes into the own ones, so the view no longer depends on its reader.
    virtual void detach();

    /// Shows the next record of the reader: EofError, InvalidError (also for a type byte above 4), SystemError.
    void next(Reader &reader);

    /// EofError when the view holds fewer than 4 bytes.
    uint32_t identifier() const;
    size_t count() const { return _offsets.size(); }
    /// The field at index; the zero field (type 0, value 0) for an index beyond the fields or a field that cannot
    /// be parsed. Never throws.
    FastScalar field(size_t index) const;
    uint32_t crc() const { return _crc; }
    bool removed() const { return _removed; }
    /// The record's length without its CRC.
    size_t size() const { return _own.size() + _borrowedLength; }
    size_t owned() const { return _own.size(); }
    size_t borrowed() const { return _borrowedLength; }

    /// Negative, 0 or positive: by identifier, then number of fields, then the fields in order.
    int compare(const FastRecord &other) const;
    /// The same bytes, however each view divides them; the CRCs play no part.
    bool equals(const FastRecord &other) const;

    /// Writes the record's bytes at out (room for size() + 4), with the CRC when asked; the bytes written.
    size_t dump(char *out, bool crc) const;
    bool verify() const;
    /// Appends a field (detaching first); the crc is left as it is.
    FastRecord &add(const FastScalar &scalar);
    void reset();
    /// Moves borrowed bytes into the own ones until no field, nor the head, spans the two parts.
    void reorganize();

private:
    uint32_t checksum() const;

    std::vector<char> _own;
    const char *_borrowed = nullptr;
    size_t _borrowedLength = 0;
    std::vector<uint64_t> _offsets;
    uint32_t _crc = 0;
    bool _removed = false;
};

} // namespace Ferrolyn

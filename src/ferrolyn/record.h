#pragma once
/*
 * Record: a 32-bit identifier chosen by the writer and an ordered list of
 * scalars, the unit of the record files. Encoded as the identifier and the
 * number of scalars (4 bytes each, big-endian), the scalars, and, in splits
 * whose records carry checksums, the big-endian CRC-32 of all that. There is no
 * length prefix: a record's end is found by walking its scalars.
 *
 * Readers reuse one Record for every record they read; a record belongs to one
 * thread at a time.
 *
 * The binary record files (namespace `Ferrolyn`): the writer `Output` over `RawOutput` (`Settings`, splits of
 * `SplitHeader`, checksummed blocks compressed when smaller, the open block rewritten in place on `flush`, `Blocks`
 * for a record larger than a block, the `Footer` copy of the removal trailer written back on close; an existing
 * file is continued after its last complete block and a damaged end repaired; the room for a block, writing or
 * reading, never exceeds what fits its split and what its bytes can unpack to (`expansion`), whatever a damaged
 * header claims), the reader `Input` over `Reader` and `RawInput` (`openfile`, ranges of splits, block stream
 * across boundaries, ordinals per split, removed records marked and skipped by the iteration), `Metadata` (split
 * count), `Reverse` (records backwards split by split), the lazy views `FastRecord`/`FastScalar` with
 * `CombinedBuffer` and `RecordSize`; underneath: `Scalar` (int32, int64, byte string, null, double) and `Record`
 * with their exact big-endian encoding, `verify` and equality, `Identifier` (split, ordinal) with its hash,
 * `Number` fields in either byte order, `Buffer::append`, `KeyValue`, `Multiple`, the error classes; the removal
 * trailer `RawRemoved` and the set `Removed`; the CRC-32 of IEEE 802.3 (`crc32_bitwise` ... `crc32_fast` over
 * `Crc32Lookup`, `crc32` for data from its first aligned byte); `lz4version`, `compress`, `uncompress` over liblz4
 * opened through `dynamic`; the retrying file calls `ioopen`, `ioread`, `iowrite`, `ioflush`, `ioclose` and `FP`,
 * which give up after 100 attempts 0.1 s apart on EINTR or EIO (sleep hook `setSleeper`) and trace that in the
 * error file (`setErrorFile`, default "/tmp/glusterfs-errors.txt", opened without following links and written only
 * when it is the effective user's regular file). No threads of its own; objects belong to one thread at a time.
 *
 * It links: dynamic.
 */
#include "ferrolyn/scalar.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Ferrolyn
{

class KeyValue;
class Reader;
class Input;
class FastRecord;
template <typename I, typename R> class Reverse;

/// An abstract source of records of type R.
template <typename R> class Multiple
{
public:
    virtual ~Multiple() = default;
    /// Fills the given (empty) record; false when there is none left.
    virtual bool fill(R &record) = 0;
};

class Record
{
public:
    /// The most scalars a reader accepts in one record.
    static constexpr uint32_t longest = 0x100000;

    /// No scalars, size 8.
    explicit Record(uint32_t identifier = 0) : _identifier(identifier) {}
    /// The next record of the source; Eof when it has none.
    explicit Record(Multiple<Record> &source);
    /// The key's scalars then the value's; the identifier is the number of key scalars.
    explicit Record(const KeyValue &kv);
    /// The next record of the input: SystemError when it has failed, Eof when no record is left.
    explicit Record(Input &input);
    /// The next record going backwards; Eof when none is left.
    explicit Record(Reverse<Input, Record> &reverse);
    /// A copy of what the view shows, with its crc and removed flag.
    explicit Record(const FastRecord &view);
    virtual ~Record() = default;

    Record(const Record &) = default;
    Record(Record &&) noexcept = default;
    Record &operator=(const Record &) = default;
    Record &operator=(Record &&) noexcept = default;

    /// Appends one scalar built from the arguments.
    template <typename... Args> Record &add(Args &&...args)
    {
        _scalars.emplace_back(std::forward<Args>(args)...);
        _size += _scalars.back().size();
        return *this;
    }

    uint32_t identifier() const { return _identifier; }
    size_t count() const { return _scalars.size(); }
    /// The caller checks the index against count().
    const Scalar &scalar(size_t index) const { return _scalars[index]; }
    /// The encoded size without the CRC.
    size_t size() const { return _size; }
    uint32_t crc() const { return _crc; }
    bool removed() const { return _removed; }

    /// Back to an empty record of identifier 0.
    void reset();

    /**
     * Replaces the contents with the next record of the reader: EofError when the data ends inside it,
     * InvalidError for more than 1,048,576 scalars or a longer byte string than 100 MiB, SystemError after a failed
     * read. Keeps the scalar array when the count is unchanged. After an error the record holds what was read.
     */
    void next(Reader &reader);

    /// Writes the encoding at out, which has room for size() + 4 bytes; returns size(), or size() + 4 with the CRC.
    size_t dump(char *out, bool crc) const;
    /// Whether the CRC recomputed from the contents equals crc(); meaningful for records read with checksums.
    bool verify() const;

    /// Equal identifiers and pairwise equal scalars; crc, size and removed flag play no part.
    bool operator==(const Record &other) const;

protected:
    uint32_t _identifier;
    std::vector<Scalar> _scalars;
    uint32_t _crc = 0;
    size_t _size = 8;
    bool _removed = false;
};

/// A key and a value, each a list of scalars: the leading scalars of a record form the key.
class KeyValue
{
public:
    KeyValue() = default;
    KeyValue(std::vector<Scalar> key, std::vector<Scalar> value) : key(std::move(key)), value(std::move(value)) {}
    virtual ~KeyValue() = default;

    std::vector<Scalar> key;
    std::vector<Scalar> value;
};

} // namespace Ferrolyn

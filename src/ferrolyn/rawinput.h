#pragma once
/*
 * Walks the splits of a record file, or a range of them, and hands out the
 * uncompressed data of one block at a time. Splits are reached through the
 * headers before them, never their blocks. The data ends at the removal
 * trailer; an unreadable header, a cut block or the end of the range end it
 * quietly, system errors make the input fail for good. A block that cannot be
 * decompressed is passed over. A reader may open a file that a writer is
 * appending to; it sees the data as long as the file was when it was opened.
 * One thread at a time.
 */
#include "ferrolyn/buffer.h"
#include "ferrolyn/io.h"
#include "ferrolyn/rawremoved.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sys/types.h>

namespace Ferrolyn
{

class SplitHeader;

/// The stream of path opened for reading; OpenError with mode "r" when that fails.
FILE *openfile(const char *path);

class RawInput
{
public:
    /**
     * Takes the stream (closed also when this throws) and positions it on split first (counted from the end when
     * negative) for count splits. EofError when first lies beyond the data or the range, HeaderError for a bad
     * header on the way, SystemError after a failed call.
     */
    RawInput(FILE *file, int64_t first, uint64_t count);
    RawInput(const RawInput &) = delete;
    RawInput &operator=(const RawInput &) = delete;
    virtual ~RawInput() = default;

    void reset();
    void forward(uint64_t n);
    /// Positive on success, 0 when split n is beyond the data or range or unreadable, -1 after a system error.
    int64_t split(uint64_t n, uint64_t count);
    /// Positive on success, 0 at the end, -1 after a system error.
    int64_t nextsplit();
    /// What is left of the current split's data.
    uint64_t currentsplit() const;
    /// Loads the next block: its length, 0 at the end of the data, -1 once the input has failed.
    int64_t read();
    /// Whether the current split's records carry their checksum.
    bool checksums() const { return (_word & 1) == 0; }

    /// Calls back with every identifier of the removal trailer; their number, or -1 (the input has failed then).
    int64_t removals(const std::function<void(const Identifier &)> &callback);
    /// Appends an identifier to the trailer; the stream must be open for update. False makes the input fail.
    bool remove(const Identifier &identifier);
    bool flush();
    dev_t device() const;

    /// The offset of the next block word; 0 once the input has failed.
    uint64_t position() const { return _position; }
    uint64_t current() const { return _current; }
    /// The current block's data, valid until the next read.
    const char *data() const { return _compressed ? _decompressed.data() : _raw.data(); }
    /// The room held for unpacking blocks: what the blocks read so far needed, whatever a header claims.
    size_t room() const { return _decompressed.capacity(); }

private:
    void take(const SplitHeader &header);
    int64_t finish(int64_t result);
    bool decompress();

    FP _file;
    RawRemoved _removed;
    uint64_t _limit = 0;
    uint64_t _position = 0;
    uint64_t _current = 0;
    uint64_t _start = 0;
    uint64_t _next = 0;
    uint32_t _word = 0;
    uint32_t _block = 0;
    Buffer _raw;
    Buffer _decompressed;
    bool _compressed = false;
};

} // namespace Ferrolyn

#pragma once
/*
 * The writer of a record file. Records are encoded (with their checksum) into
 * the open block; a block is LZ4-compressed when that makes it smaller and
 * written after the split's header, followed by an end marker that the next
 * block overwrites. A flush writes the open block and keeps it open, so the
 * next flush rewrites it in place, larger, until a record no longer fits; a
 * record larger than a block is cut into consecutive blocks. A block that
 * does not fit the rest of its split opens the next split at split start + S.
 * A stream that already holds data is continued after its last complete
 * block, whose records are reloaded as the open block; a damaged end is
 * repaired, and so are the first blocks of a record a crash left unfinished. The removal trailer read at opening is
 * written back on close, so it always ends the file.
 *
 * Write failures are return values (0, -1, false); opening and data errors
 * are exceptions. A writer belongs to one thread at a time; nothing
 * coordinates two writers of one file.
 */
#include "ferrolyn/buffer.h"
#include "ferrolyn/io.h"
#include "ferrolyn/rawremoved.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace Ferrolyn
{

class Record;
class SplitHeader;

/// Split and block size of a file that the writer starts.
class Settings
{
public:
    /// The split is at least 1064 bytes; the block at most the split less 40, so a block always fits an empty split.
    Settings(uint64_t split, uint64_t block);
    virtual ~Settings() = default;

    uint64_t split() const { return _split; }
    uint64_t block() const { return _block; }

private:
    uint64_t _split;
    uint64_t _block;
};

/// The bytes of a removal trailer, kept while the writer's blocks may overwrite their place.
class Footer
{
public:
    /// Reads size bytes at offset: SystemError when it cannot be reached, EofError when nothing can be read.
    Footer(FILE *file, uint64_t offset, uint64_t size);
    Footer(const Footer &) = delete;
    Footer &operator=(const Footer &) = delete;
    virtual ~Footer() = default;

    /// Writes them at the stream's position, continuing after partial writes; false when a write makes no progress.
    bool write(FILE *file) const;
    size_t size() const { return _bytes.size(); }

private:
    std::vector<char> _bytes;
};

/// The pieces of one record larger than a block, each compressed when that makes it smaller.
class Blocks
{
public:
    /// SizeError "input is too big" when the framed pieces exceed what one split holds (split - 32).
    Blocks(uint64_t split, const Record &record, bool checksums, uint64_t block);
    virtual ~Blocks() = default;

    size_t count() const { return _pieces.size(); }
    const Buffer &piece(size_t index) const { return *_pieces[index]; }
    bool compressed(size_t index) const { return _compressed[index]; }
    /// The stored lengths plus 8 per piece.
    uint64_t framed() const { return _framed; }

private:
    std::vector<std::unique_ptr<Buffer>> _pieces;
    std::vector<bool> _compressed;
    uint64_t _framed = 0;
};

class RawOutput
{
public:
    /// Takes the stream; finds its removal trailer first. The stream is closed when the constructor throws.
    RawOutput(FILE *file, const Settings &settings);
    /**
     * Takes the stream and starts it (empty) or continues it (with data). Throws SystemError, HeaderError, EofError
     * or the error of a missing liblz4; the stream is closed then.
     */
    RawOutput(FILE *file, const Settings &settings, const RawRemoved &removed);
    RawOutput(const RawOutput &) = delete;
    RawOutput &operator=(const RawOutput &) = delete;
    /// Commits the open block (stored as it is when it cannot be compressed) and closes; never throws.
    virtual ~RawOutput();

    /**
     * The room the record took (its size + 4), or for a record larger than a block its size (+ 4 with checksums);
     * 0 when such a record cannot be stored; -1 when the writer is closed or a block could not be written.
     */
    int64_t add(const Record &record);
    /// Writes the open block if it holds unwritten records: its framed size, 0 when empty, -1 on failure.
    int64_t commit();
    /// Commits and flushes the stream, keeping the block open; a failed flush closes the writer.
    bool flush();
    /// Makes position the start of a new, empty split; the file is not shortened. SystemError when unreachable.
    void truncate(int64_t position);
    /// The length the data would have after a commit, end marker included.
    uint64_t size();
    uint64_t committed() const { return _position + 8; }
    uint64_t buffered() const { return _block.length(); }
    /// Writes the trailer after the last end marker and closes; false when already closed or either step failed.
    bool close();

    /// Whether records are written with their checksum.
    bool checksums() const { return _checksums; }

private:
    void open(const Settings &settings, const RawRemoved &removed);
    void resume(uint64_t length, const Settings &settings);
    uint64_t available() const;
    bool fits(uint64_t n) const { return n + 8 <= available(); }
    uint64_t compress();
    uint64_t write(const char *data, uint32_t length, bool compressed);
    uint64_t write(uint64_t c);
    bool writeheader();
    void writefooter();
    bool nextsplit(bool header);
    int64_t large(const Record &record);
    void changed();

    FP _file;
    Buffer _block;
    Buffer _compression;
    size_t _flushed = 0;
    uint64_t _cached = 0;
    uint64_t _start = 0;
    uint64_t _position = 0;
    uint64_t _split = 0;
    bool _checksums = true;
    std::unique_ptr<Footer> _trailer;
    uint32_t _committed = 0;
    uint32_t _running = 0;

    // What the compression buffer holds is known (also when compression did not pay).
    bool _known = false;
    // Set when liblz4 cannot be used at the last commit: blocks are stored as they are.
    bool _stored = false;
    // The framed size of the open block as it stands on disk, while it is there unchanged.
    uint64_t _ondisk = 0;
    // Where the last end marker was written.
    uint64_t _marker = 0;
};

} // namespace Ferrolyn

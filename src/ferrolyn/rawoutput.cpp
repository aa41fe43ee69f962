#include "ferrolyn/rawoutput.h"

#include "ferrolyn/crc32.h"
#include "ferrolyn/errors.h"
#include "ferrolyn/fastrecord.h"
#include "ferrolyn/field.h"
#include "ferrolyn/library.h"
#include "ferrolyn/number.h"
#include "ferrolyn/record.h"
#include "ferrolyn/splitheader.h"

#include <algorithm>
#include <sys/types.h>

namespace Ferrolyn
{

namespace
{

using Word = Number<uint32_t, LittleEndian>;

void seek(FILE *file, uint64_t offset)
{
    if (fseeko(file, off_t(offset), SEEK_SET) != 0) throw SystemError();
}

// Writes the pieces one after another and stops at the first that does not go out whole; the bytes written.
size_t writeAll(FILE *file, std::initializer_list<std::pair<const void *, size_t>> pieces)
{
    size_t written = 0;
    for (auto [data, n] : pieces)
    {
        size_t out = iowrite(file, data, n);
        written += out;
        if (out < n) break;
    }
    return written;
}

// A block of the split being continued, as it stands on disk, with the chain value before and after it.
struct Framed
{
    uint64_t position;
    uint32_t length;
    bool compressed;
    uint32_t before;
    uint32_t after;
};

/**
 * How many of the blocks to keep: all of them, unless the records end inside the last one and the unfinished record
 * began at the start of a block. Only a record larger than a block spans blocks here, and a crash between its
 * pieces leaves such a beginning; records added behind it would be read as its rest. Blocks that cannot be read
 * as records are all kept, as they are.
 */
size_t complete(FILE *file, const std::vector<Framed> &blocks, bool checksums, size_t capacity)
{
    std::vector<char> carry; // the bytes of the record that goes on in the next block
    size_t begun = blocks.size();
    Buffer raw, data;
    data.reserve(capacity);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const Framed &block = blocks[i];
        seek(file, block.position + 4);
        raw.clear();
        raw.reserve(block.length);
        readField(file, raw.data(), block.length);
        raw.resize(block.length);
        const char *bytes = raw.data();
        size_t n = raw.length();
        if (block.compressed)
        {
            int r = uncompress(raw.data(), data.data(), raw.length(), data.capacity());
            if (r < 0) return blocks.size();
            bytes = data.data();
            n = size_t(r);
        }
        CombinedBuffer buffer(carry.data(), carry.size(), bytes, n);
        size_t start = 0;
        try
        {
            for (; buffer.remaining() > 0; start = buffer.position())
            {
                RecordSize walk(buffer);
                if (checksums && !buffer.skip(4)) throw EofError();
            }
            carry.clear();
            begun = blocks.size();
        }
        catch (const EofError &)
        {
            if (start > carry.size())
                begun = blocks.size(); // began inside this block, after other records
            else if (start == carry.size())
                begun = i;
            if (start >= carry.size())
                carry.assign(bytes + (start - carry.size()), bytes + n);
            else
                carry.insert(carry.end(), bytes, bytes + n);
        }
        catch (const InvalidError &)
        {
            return blocks.size();
        }
    }
    return carry.empty() ? blocks.size() : begun;
}

} // namespace

Settings::Settings(uint64_t split, uint64_t block) : _split(std::max<uint64_t>(split, 1064))
{
    _block = std::min(block, _split - 40);
}

Footer::Footer(FILE *file, uint64_t offset, uint64_t size)
{
    if (size == 0) return;
    seek(file, offset);
    _bytes.resize(size);
    size_t got = fread(_bytes.data(), 1, size, file);
    if (got == 0) throw EofError();
    _bytes.resize(got);
}

bool Footer::write(FILE *file) const
{
    size_t done = 0;
    while (done < _bytes.size())
    {
        size_t out = fwrite(_bytes.data() + done, 1, _bytes.size() - done, file);
        if (out == 0) return false;
        done += out;
    }
    return true;
}

Blocks::Blocks(uint64_t split, const Record &record, bool checksums, uint64_t block)
{
    if (block == 0) throw SizeError("input is too big");
    std::vector<char> encoding(record.size() + 4);
    size_t length = record.dump(encoding.data(), checksums);
    for (size_t offset = 0; offset < length;)
    {
        size_t n = std::min<uint64_t>(block, length - offset);
        auto piece = std::make_unique<Buffer>();
        piece->reserve(n);
        int c = Ferrolyn::compress(encoding.data() + offset, piece->data(), n, n, 0);
        bool compressed = c > 0 && size_t(c) < n;
        if (compressed)
            piece->resize(size_t(c));
        else
            piece->append(encoding.data() + offset, n);
        _framed += 8 + piece->length();
        if (_framed > split - 32) throw SizeError("input is too big");
        _pieces.push_back(std::move(piece));
        _compressed.push_back(compressed);
        offset += n;
    }
}

RawOutput::RawOutput(FILE *file, const Settings &settings) : _file(file)
{
    open(settings, RawRemoved(file));
}

RawOutput::RawOutput(FILE *file, const Settings &settings, const RawRemoved &removed) : _file(file)
{
    open(settings, removed);
}

// The members are complete when this runs, so a throw closes the stream through _file.
void RawOutput::open(const Settings &settings, const RawRemoved &removed)
{
    FILE *file = _file.get();
    _split = settings.split();
    _trailer = std::make_unique<Footer>(file, removed.length(), removed.trailer());
    seek(file, 0);
    if (removed.length() == 0)
    {
        _block.reserve(settings.block());
        truncate(0);
        return;
    }
    resume(removed.length(), settings);
}

RawOutput::~RawOutput()
{
    try
    {
        commit();
    }
    catch (...)
    {
        // Without liblz4 the block is kept as it is rather than lost.
        _stored = true;
        _known = false;
        try
        {
            commit();
        }
        catch (...)
        {
        }
    }
    close();
}

void RawOutput::changed()
{
    _cached = 0;
    _known = false;
    _compression.clear();
}

uint64_t RawOutput::available() const
{
    if (_position == _start) return _split - 32;
    uint64_t end = _start + _split - 8;
    return end > _position ? end - _position : 0;
}

uint64_t RawOutput::compress()
{
    if (_known) return _compression.length();
    size_t length = _block.length();
    _compression.clear();
    if (!_stored && length > 0)
    {
        _compression.reserve(length);
        int c = Ferrolyn::compress(_block.data(), _compression.data(), length, length, 0);
        _compression.resize(c > 0 ? size_t(c) : 0);
    }
    _known = true;
    return _compression.length();
}

bool RawOutput::writeheader()
{
    FILE *file = _file.get();
    if (!file) return false;
    SplitHeader header(_checksums, _split, uint32_t(_block.capacity()));
    char bytes[SplitHeader::size];
    header.store(bytes);
    if (fseeko(file, off_t(_position), SEEK_SET) != 0) return false;
    size_t written = iowrite(file, bytes, sizeof bytes);
    if (written == sizeof bytes)
    {
        _position += sizeof bytes;
        _committed = _running = header.checksum;
        _marker = _position;
        return true;
    }
    if (written > 0) fseeko(file, off_t(_position), SEEK_SET);
    return false;
}

void RawOutput::writefooter()
{
    FILE *file = _file.get();
    if (!file) return;
    char bytes[8];
    Word::store(endMarker, bytes);
    Word::store(_running, bytes + 4);
    iowrite(file, bytes, sizeof bytes);
}

uint64_t RawOutput::write(const char *data, uint32_t length, bool compressed)
{
    FILE *file = _file.get();
    if (_position == _start && !writeheader()) return 0;
    if (fseeko(file, off_t(_position), SEEK_SET) != 0) return 0;
    char word[4], checksum[4];
    Word::store(length | (compressed ? 0 : storedBit), word);
    Word::store(crc32(data, length, crc32_1byte(word, 4, 0)), checksum);
    size_t written = writeAll(file, {{word, 4}, {data, length}, {checksum, 4}});
    if (written == size_t(length) + 8)
    {
        _position += written;
        _running = crc32_1byte(checksum, 4, _committed);
        _marker = _position;
        writefooter();
        return written;
    }
    if (written > 0 && fseeko(file, off_t(_position), SEEK_SET) == 0)
    {
        _marker = _position;
        writefooter();
    }
    return 0;
}

// The open block, compressed when that is smaller.
uint64_t RawOutput::write(uint64_t c)
{
    size_t length = _block.length();
    if (c != 0 && c < length) return write(_compression.data(), uint32_t(c), true);
    return write(_block.data(), uint32_t(length), false);
}

int64_t RawOutput::commit()
{
    if (!_file.get()) return -1;
    size_t length = _block.length();
    if (length == 0) return 0;
    uint64_t c = compress();
    if (_flushed == length)
    {
        // On disk as buffered; its size is taken from what was written, since compressing the same records again
        // (after reloading a block another library version wrote) need not give the same length.
        _position += _ondisk;
        return int64_t(_ondisk);
    }
    uint64_t stored = c != 0 ? std::min<uint64_t>(c, length) : length;
    uint64_t written;
    if (fits(stored))
        written = write(c);
    else
    {
        // A failed move to the next split loses the block as surely as a failed write.
        if (!nextsplit(false)) return -1;
        written = write(compress());
    }
    if (written == 0) return -1;
    _flushed = _block.length();
    _ondisk = written;
    return int64_t(written);
}

bool RawOutput::flush()
{
    int64_t r = commit();
    if (r < 0) return false;
    _position -= uint64_t(r);
    if (ioflush(_file.get()) == 0) return true;
    close();
    return false;
}

bool RawOutput::nextsplit(bool header)
{
    FILE *file = _file.get();
    if (!file || fseeko(file, off_t(_start + _split), SEEK_SET) != 0) return false;
    if (_flushed != 0)
    {
        // Those records are the last block of the split being left.
        _block.consume(_flushed);
        changed();
        _flushed = 0;
    }
    _start = _position = _start + _split;
    if (!header) return true;
    bool written = writeheader();
    if (written) writefooter();
    return written;
}

void RawOutput::truncate(int64_t position)
{
    FILE *file = _file.get();
    if (fseeko(file, off_t(position), SEEK_SET) != 0) throw SystemError();
    _start = _position = _marker = uint64_t(position);
    if (position <= 0 && writeheader()) writefooter();
}

int64_t RawOutput::add(const Record &record)
{
    if (!_file.get()) return -1;
    uint64_t n = record.size() + (_checksums ? 4 : 0);
    changed();
    if (_block.length() + n <= _block.capacity()) return _block.append(record, _checksums);
    if (n > _block.capacity()) return large(record);
    if (commit() < 0) return -1;
    _committed = _running;
    _flushed = 0;
    _block.clear();
    changed();
    return _block.append(record, _checksums);
}

int64_t RawOutput::large(const Record &record)
{
    std::unique_ptr<Blocks> blocks;
    try
    {
        blocks = std::make_unique<Blocks>(_split, record, _checksums, _block.capacity());
    }
    catch (...)
    {
        return 0;
    }
    if (commit() < 0) return -1;
    _block.clear();
    changed();
    _flushed = 0;
    _committed = _running;
    if (available() < blocks->framed() && !nextsplit(false))
    {
        close();
        return -1;
    }
    uint64_t position = _position;
    uint32_t committed = _committed;
    for (size_t i = 0; i < blocks->count(); ++i)
    {
        const Buffer &piece = blocks->piece(i);
        if (write(piece.data(), uint32_t(piece.length()), blocks->compressed(i)) == 0)
        {
            _committed = committed;
            if (i > 0 && fseeko(_file.get(), off_t(position), SEEK_SET) == 0)
            {
                _position = _marker = position;
                writefooter();
            }
            close();
            return -1;
        }
        _committed = _running;
    }
    return int64_t(record.size() + (_checksums ? 4 : 0));
}

uint64_t RawOutput::size()
{
    if (_cached != 0) return _cached;
    size_t length = _block.length();
    if (length == 0) return _cached = _position + 8;
    uint64_t c = compress();
    uint64_t n = c != 0 && c < length ? c : length;
    if (!fits(n)) return _cached = _start + _split + 40 + n;
    return _cached = _position + n + (_position == _start ? 40 : 16);
}

bool RawOutput::close()
{
    FILE *file = _file.get();
    if (!file) return false;
    bool written = fseeko(file, off_t(_marker + 8), SEEK_SET) == 0 && _trailer->write(file);
    return _file.close() == 0 && written;
}

void RawOutput::resume(uint64_t length, const Settings &settings)
{
    FILE *file = _file.get();
    uint64_t p = 0;
    std::unique_ptr<SplitHeader> header;
    try
    {
        for (;;)
        {
            header = std::make_unique<SplitHeader>(file);
            // A split size of 0 would find the same header again for ever.
            if (header->split == 0 || length <= p + header->split || p + header->split < p) break;
            p += header->split;
            seek(file, p);
        }
    }
    catch (const EofError &)
    {
        // A header cut short: the split starts again with this writer's sizes.
        _block.reserve(settings.block());
        truncate(int64_t(p));
        return;
    }
    // The split's own block size, unless a damaged header claims more than fits its split or than the data after it
    // could unpack to.
    const uint64_t fits = header->split > 40 ? header->split - 40 : header->block;
    _block.reserve(
        size_t(std::min({uint64_t(header->block), fits, std::max<uint64_t>(settings.block(), expansion(length - p))})));
    if (header->split == 0)
    {
        truncate(int64_t(p));
        return;
    }
    _checksums = header->checksums();
    _split = header->split;
    _start = p;

    // The last complete block; one cut short by the end of the data is dropped, and writing goes on after the
    // last complete one.
    std::vector<Framed> blocks;
    bool marked = false;
    uint32_t chain = header->checksum;
    for (uint64_t q = p + SplitHeader::size; q + 4 <= length;)
    {
        char bytes[4];
        seek(file, q);
        readField(file, bytes, 4);
        uint32_t word = Word::load(bytes);
        if (word == endMarker)
        {
            marked = true;
            break;
        }
        uint32_t size = word & ~storedBit;
        if (q + 8 + size > length) break;
        seek(file, q + 4 + size);
        readField(file, bytes, 4);
        blocks.push_back({q, size, (word & storedBit) == 0, chain, crc32_1byte(bytes, 4, chain)});
        chain = blocks.back().after;
        q += 8 + size;
    }
    if (blocks.empty())
    {
        truncate(int64_t(p));
        return;
    }
    size_t kept = complete(file, blocks, _checksums, _block.capacity());
    if (kept == 0)
    {
        // Only the start of a record after the header: the split goes on right after the header.
        _position = _marker = p + SplitHeader::size;
        _committed = _running = header->checksum;
        seek(file, _position);
        writefooter();
        return;
    }
    if (kept < blocks.size()) marked = false;
    const Framed &last = blocks[kept - 1];

    uint64_t after = last.position + 8 + last.length;
    _committed = _running = last.after;
    _position = _marker = after;
    if (last.length <= _split)
    {
        seek(file, last.position + 4);
        Buffer raw;
        raw.reserve(last.length);
        readField(file, raw.data(), last.length);
        raw.resize(last.length);
        if (!last.compressed)
            _block.append(raw.data(), raw.length());
        else
        {
            int n = uncompress(raw.data(), _block.data(), raw.length(), _block.capacity());
            _block.resize(n > 0 ? size_t(n) : 0);
        }
        if (_block.length() > 0)
        {
            _flushed = _block.length();
            _ondisk = 8 + last.length;
            _position = last.position;
            _committed = last.before;
        }
    }
    if (!marked)
    {
        // The end of the data was cut: the split ends again after its last complete block.
        seek(file, after);
        writefooter();
    }
}

} // namespace Ferrolyn

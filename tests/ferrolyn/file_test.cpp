/*
 * Writes record files with Output or builds them byte by byte, then reads them back through Input,
 * Reverse and Metadata and compares the records and the raw framing. A file is a row of splits,
 * each with a 24-byte header, blocks framed by a length word and a checksum, and an 8-byte end
 * marker. Many tests use one small setting under which record numbers map directly to splits and
 * blocks, so damage can be placed at a computed offset. The writers are mostly closed or flushed
 * before the bytes are examined.
 */
#include "ferrolyn/errors.h"
#include "ferrolyn/input.h"
#include "ferrolyn/metadata.h"
#include "ferrolyn/output.h"
#include "ferrolyn/rawoutput.h"
#include "ferrolyn/rawremoved.h"
#include "ferrolyn/reverse.h"
#include "files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace Ferrolyn;
using namespace Files;

namespace
{

// One record per block and two blocks per split: 900 bytes of noise do not compress and fill most of a block.
const Settings small(2048, 1024);

// Lists the split and ordinal of each record in the chosen range of splits. Removed records are
// listed too, because records are built directly from the input instead of through its iteration.
std::vector<std::pair<uint32_t, uint32_t>> identifiers(const std::string &path, int64_t first = 0,
                                                       uint64_t count = UINT64_MAX)
{
    Input input(path, first, count);
    std::vector<std::pair<uint32_t, uint32_t>> list;
    while (input.reader().valid())
    {
        // The identifier has to be taken first: building the Record consumes it and moves the
        // reader on to the next one.
        auto identifier = input.reader().identifier();
        Record record(input);
        list.emplace_back(identifier.split(), identifier.ordinal());
    }
    return list;
}

void write(const std::string &path, uint32_t from, uint32_t to, size_t noise)
{
    Files::write(path, from, to, noise, small);
}

std::vector<Record> series(uint32_t from, uint32_t to, size_t noise)
{
    std::vector<Record> records;
    for (uint32_t i = from; i < to; ++i)
        records.push_back(record(i, noise));
    return records;
}

// Returns what the script prints. The script stands between single quotes in the shell command, so
// it must not contain one itself. A failing script is reported by the exit status, but the output
// read so far is still returned.
std::string python(const std::string &script)
{
    std::string command = "/usr/bin/python3 -c '" + script + "'";
    FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The loop variable is unsigned so that bytes from 0x80 up index the digits correctly: 0xCB
    // gives 12 and 11, thus "cb".
    for (unsigned char byte : bytes)
        text += {digits[byte >> 4], digits[byte & 15]};
    return text;
}

TEST(Writer, SettingsKeepABlockInsideASplit)
{
    struct
    {
        // A split needs 40 bytes besides a block's data: 24 for the header, 8 for the block's
        // length word and checksum, and 8 for the end marker. So a split of 2000 cuts a block of
        // 5000 to 1960, and a split of 0 is raised to 1064, which is 1024 + 40.
        uint64_t split, block, wantSplit, wantBlock;
    } cases[] = {{0, 0, 1064, 0}, {2000, 5000, 2000, 1960}, {10485760, 1048576, 10485760, 1048576}};
    for (auto c : cases)
    {
        Settings settings(c.split, c.block);
        EXPECT_EQ(settings.split(), c.wantSplit);
        EXPECT_EQ(settings.block(), c.wantBlock);
    }
}

TEST(Writer, NewFileIsHeaderAndEndMarker)
{
    Directory directory;
    auto path = directory.path("new");
    {
        Output output(path.c_str(), Settings(10485760, 1048576));
    }
    // Python computes the expected bytes independently of the tested code. The 20 header bytes are
    // followed by their CRC, the marker word and the chain value. With no block in the split the
    // chain is still the header's CRC, so the same number appears twice and the file has 32 bytes.
    auto expected = python("import struct, zlib, sys\n"
                           "h = b\"\\x00QRV\" + struct.pack(\"<IQI\", 1, 10485760, 1048576)\n"
                           "c = zlib.crc32(h)\n"
                           "sys.stdout.write((h + struct.pack(\"<III\", c, 0xFFFFFFFF, c)).hex())");
    EXPECT_EQ(hex(contents(path)), expected);
}

TEST(Writer, FlushRewritesTheOpenBlockInPlace)
{
    Directory directory;
    auto path = directory.path("flush");
    Output output(path.c_str(), Settings(4096, 2048));
    ASSERT_TRUE(output.add(record(1)));
    ASSERT_TRUE(output.flush());
    auto once = walk(contents(path));
    ASSERT_EQ(once.blocks.size(), 1u);
    ASSERT_TRUE(output.add(record(2)));
    ASSERT_TRUE(output.flush());
    // A second flush with nothing added in between must leave the same single block behind.
    ASSERT_TRUE(output.flush());
    auto bytes = contents(path);
    auto twice = walk(bytes);
    ASSERT_EQ(twice.blocks.size(), 1u);
    EXPECT_EQ(twice.blocks[0].offset, once.blocks[0].offset);
    EXPECT_GT(twice.blocks[0].length, once.blocks[0].length);
    // Nothing of the earlier, shorter version remains: the file ends right after the two words of
    // the marker.
    EXPECT_EQ(bytes.size(), twice.markers[0] + 8);

    // The chain: header checksum, then the block's checksum bytes.
    uint32_t chain = le32(bytes, 20);
    uint32_t checksum = le32(bytes, twice.blocks[0].end() - 4);
    // A block's checksum covers its length word as well as its data, hence the 4 extra bytes from
    // offset 24.
    EXPECT_EQ(checksum, crc32(bytes.data() + 24, twice.blocks[0].length + 4, 0));
    // The marker's second word runs the CRC over the block's four checksum bytes, starting from
    // the header's checksum, and not over the block's data again.
    EXPECT_EQ(le32(bytes, twice.markers[0] + 4), crc32(bytes.data() + twice.blocks[0].end() - 4, 4, chain));
    EXPECT_EQ(readAll(path), series(1, 3, 0));
}

TEST(Writer, BlocksAndSplitsRollOver)
{
    Directory directory;
    auto path = directory.path("roll");
    write(path, 0, 7, 900);
    auto bytes = contents(path);
    auto layout = walk(bytes);
    // Seven one-record blocks at two per split need four splits, the last of them holding a single
    // block.
    ASSERT_EQ(layout.splits, (std::vector<uint64_t>{0, 2048, 4096, 6144}));
    ASSERT_EQ(layout.blocks.size(), 7u);
    for (size_t i = 0; i < layout.blocks.size(); ++i)
    {
        EXPECT_EQ(layout.blocks[i].split, i / 2) << i;
        // After the last block of a split there must still be room for the 8-byte end marker.
        EXPECT_LE(layout.blocks[i].end() + 8, layout.splits[i / 2] + 2048);
        EXPECT_EQ(le64(bytes, layout.splits[i / 2] + 8), 2048u);
        EXPECT_EQ(le32(bytes, layout.splits[i / 2] + 16), 1024u);
    }
    EXPECT_EQ(readAll(path), series(0, 7, 900));
    EXPECT_EQ(identifiers(path),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}}));
}

TEST(Writer, RecordLargerThanABlockComesBackWhole)
{
    Directory directory;
    auto path = directory.path("large");
    {
        Output output(path.c_str(), Settings(8192, 1024));
        ASSERT_TRUE(output.add(record(1)));
        ASSERT_TRUE(output.add(record(2, 3000)));
        ASSERT_TRUE(output.add(record(3)));
    }
    auto layout = walk(contents(path));
    ASSERT_EQ(layout.blocks.size(), 5u); // the small record, three pieces of the large one, the last record
    EXPECT_EQ(readAll(path), (std::vector<Record>{record(1), record(2, 3000), record(3)}));
    // Ordinals count records, not blocks: the large record takes three blocks but only ordinal 1,
    // and the one after it gets 2.
    EXPECT_EQ(identifiers(path), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 1}, {0, 2}}));
    Input input(path);
    // Declarators are initialized from left to right, so the second one receives the large record.
    Record first(input), large(input);
    EXPECT_TRUE(large.verify());
}

TEST(Writer, RecordBeyondASplitFailsTheOutputForGood)
{
    Directory directory;
    auto path = directory.path("huge");
    Output output(path.c_str(), Settings(4096, 1024));
    ASSERT_TRUE(output.add(record(1)));
    ASSERT_TRUE(output.flush());
    auto before = contents(path);
    // The noise alone takes 4064 of the split's 4096 bytes, and with header, framing and the other
    // scalars the record cannot fit into any split.
    EXPECT_FALSE(output.add(record(2, 4096 - 32)));
    // This record would fit by itself. It is refused because the failure before it is permanent.
    EXPECT_FALSE(output.add(record(3)));
    EXPECT_FALSE(output.flush());
    // The file still holds what the last successful flush left, including the first record.
    EXPECT_EQ(contents(path), before);
}

TEST(Writer, TrailerStaysAtTheEnd)
{
    Directory directory;
    auto path = directory.path("trailer");
    write(path, 0, 3, 900);
    // With two records per split these are records 1 and 2 of the series.
    markRemoved(path, {Identifier(0u, 1u), Identifier(1u, 0u)});
    // Adding records to a file that already has a trailer must move the trailer behind the new
    // blocks without losing its entries.
    write(path, 3, 6, 900);
    auto bytes = contents(path);
    FILE *file = fopen(path.c_str(), "r");
    RawRemoved removed(file);
    std::vector<Identifier> listed;
    removed.traverse(file, [&](const Identifier &identifier) { listed.push_back(identifier); });
    fclose(file);
    EXPECT_EQ(listed, (std::vector<Identifier>{Identifier(0u, 1u), Identifier(1u, 0u)}));
    // The length covers the splits up to the last end marker, the trailer covers the rest, and
    // together they make up the whole file.
    EXPECT_EQ(removed.length() + removed.trailer(), bytes.size());
    EXPECT_EQ(walk(bytes).markers.back() + 8, removed.length());

    // Readers mark them and the iteration passes over them.
    Input input(path);
    std::vector<bool> marks;
    while (input.reader().valid())
        marks.push_back(Record(input).removed());
    // Records built directly from the input are returned even when removed and carry the mark,
    // whereas the iteration used below leaves them out.
    EXPECT_EQ(marks, (std::vector<bool>{false, true, true, false, false, false}));
    auto left = readAll(path);
    EXPECT_EQ(left, (std::vector<Record>{record(0, 900), record(3, 900), record(4, 900), record(5, 900)}));
}

TEST(Writer, OpenErrorNamesTheMode)
{
    Directory directory;
    auto path = directory.path("directory");
    // A directory at the path makes the open fail for a reason that holds for root as well, unlike
    // missing permissions.
    std::filesystem::create_directory(path);
    try
    {
        Output output(path.c_str(), small);
        FAIL();
    }
    catch (const OpenError &error)
    {
        EXPECT_EQ(std::string(error.what()), "failed to open file " + path + " in r+ mode: Is a directory");
    }
}

// A stream in memory that cannot be positioned beyond a limit.
struct Limited
{
    std::string data;
    off64_t position = 0;
    // The highest position that seek accepts, itself included.
    off64_t limit;

    static cookie_io_functions_t functions()
    {
        cookie_io_functions_t io{};
        io.read = [](void *cookie, char *buffer, size_t size) -> ssize_t
        {
            auto self = static_cast<Limited *>(cookie);
            // Copies no more than what is left. With 100 bytes stored and the position at 90, a
            // request for 4096 yields 10. The inner min keeps the unsigned subtraction from
            // wrapping when the position lies past the end, where the result is 0, meaning end of
            // file.
            size_t n = std::min(size, self->data.size() - std::min(self->data.size(), size_t(self->position)));
            memcpy(buffer, self->data.data() + self->position, n);
            self->position += off64_t(n);
            return ssize_t(n);
        };
        io.write = [](void *cookie, const char *buffer, size_t size) -> ssize_t
        {
            auto self = static_cast<Limited *>(cookie);
            // Writing past the end grows the string, and a gap left by an earlier seek is filled
            // with zero bytes, as in a sparse file.
            if (self->data.size() < size_t(self->position) + size) self->data.resize(size_t(self->position) + size);
            memcpy(self->data.data() + self->position, buffer, size);
            self->position += off64_t(size);
            return ssize_t(size);
        };
        // The stream library passes the wanted offset in and expects the resulting absolute
        // position back through the same pointer. A refused move leaves the position unchanged.
        io.seek = [](void *cookie, off64_t *offset, int whence) -> int
        {
            auto self = static_cast<Limited *>(cookie);
            off64_t target = *offset + (whence == SEEK_CUR   ? self->position
                                        : whence == SEEK_END ? off64_t(self->data.size())
                                                             : 0);
            if (target < 0 || target > self->limit)
            {
                errno = EINVAL;
                return -1;
            }
            *offset = self->position = target;
            return 0;
        };
        return io;
    }
};

TEST(Writer, FailedMoveToTheNextSplitFailsTheBlock)
{
    // The second split starts at 2048, one past this limit, so everything in the first split can
    // be written and the first seek beyond it fails. The object is declared before the output
    // because the stream keeps a pointer to it.
    Limited memory{"", 0, 2047};
    RawOutput output(fopencookie(&memory, "w+", Limited::functions()), small);
    EXPECT_GT(output.add(record(0, 900)), 0);
    EXPECT_GT(output.add(record(1, 900)), 0);
    // This add succeeds because the record is only buffered. Its block is written when the next
    // record no longer fits beside it.
    EXPECT_GT(output.add(record(2, 900)), 0);
    // The third block belongs in the next split, which cannot be reached: the records are not dropped as written.
    EXPECT_EQ(output.add(record(3, 900)), -1);
    EXPECT_FALSE(output.flush());
    // Record 2 is still in the buffer with its four CRC bytes, and record 3 was not taken in.
    EXPECT_EQ(output.buffered(), record(2, 900).size() + 4);
}

// Three splits of two records each, written once for the reader tests.
class ReaderTest : public ::testing::Test
{
protected:
    // Records 0 and 1 land in split 0, 2 and 3 in split 1, 4 and 5 in split 2.
    void SetUp() override { write(path, 0, 6, 900); }

    // Has to be declared before the path, whose initializer calls it.
    Directory directory;
    std::string path = directory.path("three");
};

TEST_F(ReaderTest, RangesOfSplits)
{
    using List = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(identifiers(path, 0, 3), (List{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));
    EXPECT_EQ(identifiers(path, 1, 1), (List{{1, 0}, {1, 1}}));
    EXPECT_EQ(readAll(path, 1, 1), series(2, 4, 900));
    // A negative first split counts from the end, so -1 starts at the last one.
    EXPECT_EQ(identifiers(path, -1), (List{{2, 0}, {2, 1}}));
    // A count of 0 from the start still yields split 0, while the pair {1, 0} below throws.
    EXPECT_EQ(identifiers(path, 0, 0), (List{{0, 0}, {0, 1}}));
    for (auto [first, count] : {std::pair<int64_t, uint64_t>{5, 3}, {1, 0}})
        EXPECT_THROW(
            {
                try
                {
                    Input input(path, first, count);
                }
                catch (const EofError &error)
                {
                    EXPECT_STREQ(error.what(), "unexpected EOF");
                    // The inner handler checks the message and passes the exception on, so that
                    // the outer macro can check its type.
                    throw;
                }
            },
            EofError)
            << first << " " << count;
}

TEST_F(ReaderTest, DamagedHeaders)
{
    auto bytes = contents(path);
    auto damaged = bytes;
    // Changes a signature byte of the third header at 4096. A bad header after the first ends the
    // data quietly, so the records of splits 0 and 1 are still read.
    damaged[2 * 2048 + 2] = 'X';
    store(path, damaged);
    EXPECT_EQ(readAll(path), series(0, 4, 900));

    damaged = bytes;
    // The same damage in the first header leaves nothing to read, and the constructor throws.
    damaged[1] = 'X';
    store(path, damaged);
    try
    {
        Input input(path);
        FAIL();
    }
    catch (const HeaderError &error)
    {
        EXPECT_STREQ(error.what(), "invalid or malformed ferrolyn header");
    }
    // Twenty bytes are four short of a complete header, which counts as an early end of file and
    // not as a malformed header.
    store(path, bytes.substr(0, 20));
    EXPECT_THROW(Input input(path), EofError);
}

TEST_F(ReaderTest, SplitSizeThatWrapsAroundEndsTheData)
{
    // The last header's split size leads back to itself, or past 2^64, which wraps around to split 1: the data
    // ends there instead.
    auto bytes = contents(path);
    // The last header stands at 4096. Adding 2^64 - 2048 to that wraps around to 2048, the start
    // of split 1.
    for (uint64_t size : {uint64_t(0), uint64_t(0) - 2048})
    {
        auto damaged = bytes;
        damaged.replace(2 * 2048 + 8, 8, le(size, 8));
        store(path, damaged);
        EXPECT_EQ(readAll(path, 0, 10), series(0, 6, 900)) << size;
        EXPECT_EXIT(
            {
                alarm(10);
                exit(Metadata(path.c_str()).splits() == 3 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << size;
    }
}

TEST_F(ReaderTest, MetadataCountsCompleteHeaders)
{
    EXPECT_EQ(Metadata(path.c_str()).splits(), 3u);
    auto bytes = contents(path);
    // Fills the last split up to 6144 so that the 12 bytes after it stand where a fourth header
    // would begin. Half a header is not counted.
    store(path, bytes + std::string(2048 * 3 - bytes.size(), '\0') + bytes.substr(0, 12));
    EXPECT_EQ(Metadata(path.c_str()).splits(), 3u);
    store(path, "");
    EXPECT_THROW(Metadata(path.c_str()), EofError);
    try
    {
        Metadata(directory.path("missing").c_str());
        FAIL();
    }
    catch (const OpenError &error)
    {
        EXPECT_EQ(std::string(error.what()),
                  "failed to open file " + directory.path("missing") + " in r mode: No such file or directory");
    }
}

TEST_F(ReaderTest, BackwardsPastAnEmptySplit)
{
    // Splits 0 and 1, an empty split, then split 2 of the file written.
    auto bytes = contents(path);
    std::string empty;
    {
        auto other = directory.path("empty");
        {
            Output output(other.c_str(), small);
        }
        empty = contents(other);
        // The file of an Output without records has only header and marker. It is padded to the
        // full split size so that the next header stands where this one's size says.
        empty.resize(2048, '\0');
    }
    store(path, bytes.substr(0, 4096) + empty + bytes.substr(4096));
    EXPECT_EQ(Metadata(path.c_str()).splits(), 4u);

    // Starts at split 3, the last of the four, and runs down to split 0. The loop ends only
    // through the Eof exception, and the empty split on the way must not raise it early.
    Reverse<Input, Record> reverse(path, 3, 0);
    std::vector<Record> records;
    try
    {
        for (;;)
            records.emplace_back(reverse);
    }
    catch (const Eof &)
    {
    }
    auto expected = series(0, 6, 900);
    EXPECT_EQ(records, std::vector<Record>(expected.rbegin(), expected.rend()));
}

TEST(Reader, OlderSplitsWithoutChecksums)
{
    Directory directory;
    auto path = directory.path("slz4");
    std::string records = encoding(record(1), false) + encoding(record(2), false);
    // The first split cuts the encoded records after 10 bytes, so a record continues from one
    // block into the next. Its first word puts "SLZ4" on disk, the second split's word puts a 1
    // byte before "QRV", and the records of both are encoded without a CRC.
    store(path, split(0x345A4C53, {records.substr(0, 10), records.substr(10)}) +
                    split(0x56525101, {encoding(record(3), false)}));
    Input input(path);
    ASSERT_TRUE(input.reader().valid());
    EXPECT_FALSE(input.reader().raw().checksums());
    EXPECT_EQ(readAll(path), series(1, 4, 0));
    EXPECT_EQ(identifiers(path), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 1}, {1, 0}}));
}

TEST(Reader, IterationPassesOverRemovedRecords)
{
    Directory directory;
    auto path = directory.path("removed");
    write(path, 0, 3, 0);
    markRemoved(path, {Identifier(0u, 1u)});
    EXPECT_EQ(readAll(path), (std::vector<Record>{record(0), record(2)}));
    // Adds to the trailer that the first call created, so all three records are now marked.
    markRemoved(path, {Identifier(0u, 0u), Identifier(0u, 2u)});
    EXPECT_TRUE(readAll(path).empty());
    Input input(path);
    EXPECT_EQ(input.seek(), 3u);
}

TEST(Reader, LimitsAndShortData)
{
    Directory directory;
    auto path = directory.path("limits");
    // Encodes a record without scalars and overwrites bytes 4 to 7 with the given count, highest
    // byte first. The record then claims scalars that are not there unless the caller appends
    // them.
    auto head = [](uint32_t count)
    {
        std::string bytes = encoding(Record(9), false);
        bytes[4] = char(count >> 24), bytes[5] = char(count >> 16), bytes[6] = char(count >> 8), bytes[7] = char(count);
        return bytes;
    };
    // Adds the head of one string scalar: type byte 2 and an 8-byte length, highest byte first. A
    // length of 10 becomes seven zero bytes and 0A.
    auto string = [&head](uint64_t length)
    {
        std::string bytes = head(1) + '\x02';
        for (int i = 7; i >= 0; --i)
            bytes += char(length >> (8 * i));
        return bytes;
    };
    // The first two cases exceed a limit by one, 0x100000 scalars and 104857600 string bytes.
    // Their data is missing too, so the error text shows that the limit is checked before any of
    // it is read.
    struct
    {
        const char *name;
        std::string bytes;
        const char *error;
    } cases[] = {
        {"too many scalars", head(0x100001), "invalid input data"},
        {"too long a string", string(104857601), "invalid input data"},
        {"a string cut short", string(10) + "abc", "unexpected EOF"},
        {"a record cut in its head", head(1).substr(0, 6), "unexpected EOF"},
    };
    for (const auto &c : cases)
    {
        store(path, split(0x56525101, {c.bytes}));
        Input input(path);
        try
        {
            Record record(input);
            ADD_FAILURE() << c.name;
        }
        catch (const ReadError &error)
        {
            EXPECT_STREQ(error.what(), c.error) << c.name;
        }
    }
    // The most scalars a record may have are read.
    std::string most = head(0x100000) + std::string(0x100000, '\x03');
    store(path, split(0x56525101, {most}, 2 << 20));
    Input input(path);
    EXPECT_EQ(Record(input).count(), 0x100000u);
}

TEST(Writer, ContinuingADamagedBlockSizeKeepsBlocksInsideTheSplit)
{
    // The first split's header claims 4 GiB blocks: the writer goes on with blocks that fit the split.
    Directory directory;
    auto path = directory.path("claims");
    write(path, 0, 1, 900);
    auto bytes = contents(path);
    bytes.replace(16, 4, le(0xFFFFFFFF, 4));
    store(path, bytes);
    {
        Output output(path.c_str(), small);
        for (uint32_t i = 1; i < 5; ++i)
            ASSERT_TRUE(output.add(record(i, 900)));
    }
    bytes = contents(path);
    ASSERT_GT(bytes.size(), 2048u + 24u) << "the records went on into a second split";
    // The new split's header must carry a block size that leaves the 40 bytes of framing free, not
    // the 4 GiB claimed by the first.
    EXPECT_LE(le32(bytes, 2048 + 16), 2048u - 40u);
    EXPECT_EQ(readAll(path), series(0, 5, 900));
}

TEST(Reader, DamagedBlockSizeReservesOnlyWhatTheBlocksNeed)
{
    // The split header's block size (bytes 16 to 19) claims 4 GiB: reading a compressed block must not reserve that.
    Directory directory;
    auto path = directory.path("claims");
    {
        Output output(path.c_str(), Settings(8192, 4096));
        Record repetitive(1);
        // A run of one letter compresses well, so the block on disk is far smaller than the 3000
        // bytes it unpacks to.
        repetitive.add(std::string(3000, 'r'));
        ASSERT_TRUE(output.add(repetitive));
    }
    auto bytes = contents(path);
    ASSERT_LT(bytes.size(), 1000u) << "the block is compressed";
    bytes.replace(16, 4, le(0xFFFFFFFF, 4));
    store(path, bytes);
    Input input(path);
    Record read(input);
    ASSERT_EQ(read.count(), 1u);
    EXPECT_EQ(read.scalar(0).length(), 3000u);
    // The room must hold the unpacked record but stay under 1 MiB, far from the claimed size.
    EXPECT_GE(input.reader().raw().room(), 3000u);
    EXPECT_LT(input.reader().raw().room(), size_t(1) << 20);
}

TEST(Reader, ChangedByteFailsVerify)
{
    Directory directory;
    auto path = directory.path("verify");
    store(path, split(0x56525100, {encoding(record(1), true) + encoding(record(2), true)}));
    // Opens the file anew on each call, so the second call sees the changed byte.
    auto records = [&]
    {
        std::vector<bool> verified;
        Input input(path);
        while (input.reader().valid())
            verified.push_back(Record(input).verify());
        return verified;
    };
    EXPECT_EQ(records(), (std::vector<bool>{true, true}));
    auto bytes = contents(path);
    // The text can be found in the raw bytes because the split helper stores its blocks
    // uncompressed.
    size_t at = bytes.find("message 2");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'M';
    store(path, bytes);
    EXPECT_EQ(records(), (std::vector<bool>{true, false}));
}

TEST(Reader, UnknownTypeReadsAsNull)
{
    Directory directory;
    auto path = directory.path("seven");
    auto bytes = encoding(Record(5).add(int64_t(1)).add(int64_t(2)), false);
    bytes[8] = 7; // the first scalar's type: its 8 bytes are then read as the start of the next scalars
    // Removes bytes 9 to 16, the payload of the first integer. The unknown type takes no payload,
    // so the second scalar's type byte has to follow at once.
    bytes = bytes.substr(0, 9) + bytes.substr(17);
    store(path, split(0x56525101, {bytes}));
    auto records = readAll(path);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].scalar(0).type(), Scalar::Null);
    EXPECT_EQ(records[0].scalar(1).int64(), 2);
}

} // namespace

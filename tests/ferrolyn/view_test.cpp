/*
 * Checks FastRecord, a view that borrows its bytes from the reader's current block and keeps its
 * own copy of what a block change would take away. Test files are put together from encoded
 * records cut into blocks at chosen offsets, then read through Input. The copying Record serves as
 * the reference for fields, checksums and dumps, while owned() and borrowed() show where the bytes
 * of a view lie. Views built with add are compared and dumped as well.
 */
#include "ferrolyn/errors.h"
#include "ferrolyn/fastrecord.h"
#include "ferrolyn/input.h"
#include "ferrolyn/library.h"
#include "files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ferrolyn;
using namespace Files;

namespace
{

const uint32_t withChecksums = 0x56525100, withoutChecksums = 0x56525101;

// The records' encodings cut into stored blocks at the given offsets.
std::string cutInto(const std::string &stream, std::vector<size_t> cuts, uint32_t word)
{
    std::vector<std::string> blocks;
    size_t from = 0;
    // The end of the stream acts as a last cut, so no cuts give one block, and 20 bytes cut at 7
    // and 14 give blocks of 7, 7 and 6. The offsets must ascend. The vector is taken by value, so
    // the caller's list does not grow.
    cuts.push_back(stream.size());
    for (size_t cut : cuts)
    {
        blocks.push_back(stream.substr(from, cut - from));
        from = cut;
    }
    return split(word, blocks, 8192);
}

std::vector<Record> sample()
{
    // Tests address these by position: the last one must begin with a string of more than five
    // bytes, because one case cuts inside it.
    std::vector<Record> records{record(1), Record(2000), record(3, 40), Record(7).add("a string that spans").add(-2)};
    records[1].add("x").add(Scalar()).add(1.5);
    return records;
}

FastScalar fast(const Scalar &scalar, std::string &storage)
{
    // Encodes the scalar and passes on the type byte and the payload separately; a null has a
    // payload of 0 bytes. The result is built from a pointer into storage, so use it before
    // storage is changed or filled again.
    storage.assign(scalar.size(), '\0');
    scalar.dump(storage.data());
    return FastScalar(storage[0], storage.data() + 1, storage.size() - 1);
}

std::string dumped(const FastRecord &view, bool crc)
{
    std::string bytes(view.size() + 4, '\0');
    // Room for a checksum is always there; the count returned by dump trims it off when none was
    // written.
    bytes.resize(view.dump(bytes.data(), crc));
    return bytes;
}

TEST(Views, EqualTheCopyingReaderAcrossBlocks)
{
    Directory directory;
    auto path = directory.path("views");
    auto records = sample();
    for (uint32_t word : {withChecksums, withoutChecksums})
    {
        bool crc = word == withChecksums;
        std::string stream;
        std::vector<size_t> starts;
        for (const auto &record : records)
        {
            starts.push_back(stream.size());
            stream += encoding(record, crc);
        }
        std::vector<size_t> many;
        // Blocks of 7 bytes are shorter than the 8-byte record header, so each header crosses at
        // least one boundary.
        for (size_t at = 7; at < stream.size(); at += 7)
            many.push_back(at);
        struct
        {
            const char *name;
            // Offsets into the whole stream. The long sum skips the 8-byte header, the type byte
            // and the 8-byte length, then 5 characters, so "a str" ends one block and the rest
            // opens the next.
            std::vector<size_t> cuts;
        } cases[] = {
            {"one block", {}},
            {"first 3 bytes close a block", {starts[2] + 3}},
            {"a string spans two blocks", {starts[3] + 8 + 1 + 8 + 5}},
            {"blocks end with records", {starts[1], starts[2], starts[3]}},
            {"every 7 bytes", many},
        };
        for (const auto &c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (crc ? " with checksums" : " without"));
            store(path, cutInto(stream, c.cuts, word));
            // Two inputs on the same file, because reading moves the reader on; they advance in
            // step, one record per turn.
            Input copying(path), lazy(path);
            // One view is reused for all records, so next() must also replace whatever it owned
            // from the record before.
            FastRecord view(0u);
            size_t n = 0;
            while (copying.reader().valid())
            {
                ASSERT_TRUE(lazy.reader().valid());
                // Peeked before the record is read, since reading moves the reader to the
                // following one.
                auto identifier = copying.reader().identifier();
                EXPECT_EQ(lazy.reader().identifier(), identifier);
                Record record(copying);
                view.next(lazy.reader());
                ASSERT_LT(n, records.size());
                EXPECT_EQ(record, records[n]);
                EXPECT_EQ(Record(view), record);
                EXPECT_EQ(view.identifier(), record.identifier());
                EXPECT_EQ(dumped(view, crc), encoding(record, crc));
                if (crc)
                {
                    EXPECT_TRUE(view.verify());
                }
                for (size_t i = 0; i < record.count(); ++i)
                    EXPECT_EQ(Scalar(view.field(i)), record.scalar(i)) << i;
                // Inside one block nothing is copied, unless the record ends the block: the next block then
                // replaces the one it would borrow from.
                if (c.cuts.empty() && (crc || n + 1 < records.size()))
                {
                    // With checksums the last record is included too, as its 4 checksum bytes
                    // still follow the fields in the block.
                    EXPECT_EQ(view.owned(), 0u);
                }
                ++n;
            }
            EXPECT_EQ(n, records.size());
            EXPECT_FALSE(lazy.reader().valid());
            // Eof marks an end between records, while EofError means that a record was cut short.
            // Braces keep the statement from declaring a variable named lazy.
            EXPECT_THROW(FastRecord{lazy}, Eof);
        }
    }
}

TEST(Views, FirstBytesClosingABlockAreOwned)
{
    Directory directory;
    auto path = directory.path("head");
    auto records = sample();
    std::string stream = encoding(records[0], false) + encoding(records[2], false);
    // The first block holds the whole first record plus 3 bytes of the second one's identifier.
    store(path, cutInto(stream, {records[0].size() + 3}, withoutChecksums));
    Input input(path);
    FastRecord view(input);
    EXPECT_EQ(view.owned(), 0u);
    EXPECT_EQ(view.borrowed(), records[0].size());
    view.next(input.reader());
    // The header is cut by the block change, so at least its 8 bytes must be copied; the rest may
    // be borrowed from the new block.
    EXPECT_GE(view.owned(), 8u);
    EXPECT_EQ(view.owned() + view.borrowed(), records[2].size());
    EXPECT_EQ(view.identifier(), records[2].identifier());
    // Asking for the field just past the last one gives an integer 0 instead of failing.
    EXPECT_EQ(view.field(view.count()).type(), Scalar::Int32);
    EXPECT_EQ(view.field(view.count()).int64(), 0);
    // detach() copies what is still borrowed, after which the view no longer depends on the
    // reader's block.
    view.detach();
    EXPECT_EQ(view.borrowed(), 0u);
    EXPECT_EQ(Record(view), records[2]);
}

TEST(Views, ChecksumCutByTheEndOfTheDataIsAnEof)
{
    // The last record of a compressed block lacks its checksum, and the next split (with larger blocks) holds
    // nothing: moving there replaces the buffer the record was read from.
    Directory directory;
    auto path = directory.path("cutcrc");
    std::string records = encoding(record(1), true) + encoding(record(2), false);
    // compress returns 0 when the output does not fit, and data this short may hardly shrink,
    // hence the 64 spare bytes.
    std::string compressed(records.size() + 64, '\0');
    int n = compress(records.data(), compressed.data(), records.size(), compressed.size(), 0);
    ASSERT_GT(n, 0);
    compressed.resize(size_t(n));
    std::string header = le(withChecksums, 4) + le(1, 4) + le(2048, 8) + le(1024, 4);
    // The header checksum covers the 20 bytes before it: 4 + 4 + 8 + 4.
    std::string first = header + le(crc32(header.data(), 20, 0), 4) + le(compressed.size(), 4) + compressed + le(0, 4) +
                        le(0xFFFFFFFF, 4) + le(0, 4);
    // Zeros fill the split up to the 2048 given in its header, so the next split starts exactly
    // there.
    first.resize(2048, '\0');
    store(path, first + split(withChecksums, {}, 8192));
    Input input(path);
    FastRecord view(input);
    EXPECT_EQ(Record(view), record(1));
    // All fields of the second record are present and just the checksum is missing, yet this must
    // not pass for a clean end of the data.
    EXPECT_THROW(view.next(input.reader()), EofError);
}

TEST(Views, UnknownTypeIsInvalid)
{
    Directory directory;
    auto path = directory.path("seven");
    auto bytes = encoding(Record(5).add(int64_t(1)), false);
    // Byte 8 is the first after the header, the type of the only scalar. Scalar::findtype would
    // map 7 to Null, but reading a view has to reject it.
    bytes[8] = 7;
    store(path, split(withoutChecksums, {bytes}));
    Input input(path);
    try
    {
        FastRecord view(input);
        FAIL();
    }
    catch (const InvalidError &error)
    {
        EXPECT_STREQ(error.what(), "invalid input data");
    }
}

TEST(Views, CompareAndEquals)
{
    std::string a, b;
    auto view = [](uint32_t identifier, std::vector<Scalar> scalars)
    {
        // The same storage is refilled for each scalar and gone once the lambda returns, so add
        // must copy the bytes into the record.
        FastRecord record(identifier);
        std::string storage;
        for (const auto &scalar : scalars)
            record.add(fast(scalar, storage));
        return record;
    };
    struct
    {
        const char *name;
        FastRecord left, right;
        // The identifier decides first, then the number of fields, then the fields in order.
        // Doubles closer than 1e-9 compare as 0, and a string sorts before a longer one that it
        // begins.
        int sign;
    } cases[] = {
        {"identifiers", view(1000, {}), view(2000, {}), -1},
        {"numbers of fields", view(1, {1, 2}), view(1, {1, 2, 3}), -1},
        {"string prefix", view(1, {"ab"}), view(1, {"abc"}), -1},
        {"bytes", view(1, {"abd"}), view(1, {"abc"}), 1},
        {"close doubles", view(1, {1.0}), view(1, {1.0 + 5e-10}), 0},
        {"doubles", view(1, {1.0}), view(1, {1.000000002}), -1},
        {"integers", view(1, {int64_t(4294967296)}), view(1, {0}), 1},
        {"types", view(1, {1}), view(1, {"1"}), -1},
        {"nulls", view(1, {Scalar()}), view(1, {Scalar()}), 0},
    };
    for (const auto &c : cases)
    {
        int result = c.left.compare(c.right);
        // Only the sign of compare() is fixed, so the result is reduced to -1, 0 or 1; swapping
        // the sides must flip it.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.name;
        result = c.right.compare(c.left);
        EXPECT_EQ((result > 0) - (result < 0), -c.sign) << c.name;
    }

    // The same bytes divided differently between own and borrowed bytes.
    Directory directory;
    auto path = directory.path("equals");
    auto records = sample();
    auto stream = encoding(records[2], true);
    // Cutting at byte 20 leaves the record in two blocks; the two assertions below make sure the
    // view really has both kinds of bytes before equality is tested.
    store(path, cutInto(stream, {20}, withChecksums));
    Input input(path);
    FastRecord read(input);
    ASSERT_GT(read.owned(), 0u);
    ASSERT_GT(read.borrowed(), 0u);
    FastRecord built(records[2].identifier());
    for (size_t i = 0; i < records[2].count(); ++i)
        built.add(fast(records[2].scalar(i), a));
    EXPECT_TRUE(read.equals(built));
    EXPECT_TRUE(built.equals(read));
    FastRecord other(records[2].identifier());
    // Differs from the stored record in field 1 alone, so equals has to look beyond the identifier
    // and the count.
    for (size_t i = 0; i < records[2].count(); ++i)
        other.add(i == 1 ? fast(Scalar("message 4"), a) : fast(records[2].scalar(i), b));
    EXPECT_FALSE(read.equals(other));
    EXPECT_EQ(read.compare(built), 0);
}

TEST(Views, BuiltViewsDumpAsRecords)
{
    std::string storage;
    FastRecord view(1000);
    view.add(fast(Scalar("abc"), storage));
    // The view was never read from a file, so dump has to compute the checksum itself.
    EXPECT_EQ(dumped(view, true), encoding(Record(1000).add("abc"), true));
    EXPECT_EQ(Record(view), Record(1000).add("abc"));
    // After reset() the identifier is 0 and the old field is gone, so the next one added becomes
    // field 0.
    view.reset();
    view.add(fast(Scalar(int64_t(-2)), storage));
    EXPECT_EQ(view.identifier(), 0u);
    EXPECT_EQ(view.count(), 1u);
    EXPECT_EQ(view.field(0).int64(), -2);
}

} // namespace

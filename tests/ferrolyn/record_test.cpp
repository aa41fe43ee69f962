/*
 * Pins the exact bytes, sizes, checksums and equality rules of scalars, records and identifiers,
 * and the growth of the buffer that collects encoded records. Values are dumped into byte vectors
 * and turned into hex text, so a failure shows the whole encoding. Two small subclasses of Record
 * set its protected fields to reach states that adding scalars does not give: a stored checksum
 * and an enormous size.
 */
#include "ferrolyn/buffer.h"
#include "ferrolyn/errors.h"
#include "ferrolyn/identifier.h"
#include "ferrolyn/record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace Ferrolyn;

namespace
{

// Gives two lowercase digits per byte, so -2 as a 64-bit integer ends in "fe".
std::string hex(const char *data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i)
    {
        // Where char is signed, a byte such as 0xff would be negative and index before the digits;
        // the cast keeps both indexes in 0 to 15.
        auto byte = static_cast<unsigned char>(data[i]);
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string encode(const Record &record, bool crc)
{
    // size() leaves out the checksum, so four spare bytes are always allocated and only the count
    // returned by dump is converted.
    std::vector<char> out(record.size() + 4);
    size_t written = record.dump(out.data(), crc);
    EXPECT_EQ(written, record.size() + (crc ? 4 : 0));
    return hex(out.data(), written);
}

std::string encode(const Scalar &scalar)
{
    std::vector<char> out(scalar.size());
    EXPECT_EQ(scalar.dump(out.data()), scalar.size());
    return hex(out.data(), out.size());
}

// A record as a reader would have taken it from a split with checksums.
class Stored : public Record
{
public:
    // verify() checks against _crc, which stays 0 in a record built in memory; setting it here
    // stands in for reading the checksum from a file.
    Stored(const Record &record, uint32_t crc) : Record(record) { _crc = crc; }
};

// Only its size claims to be huge.
class Oversized : public Record
{
public:
    // The size still fits in 32 bits by itself, but with the 4 checksum bytes it becomes
    // 0x100000000, which would wrap to 0 in 32-bit arithmetic.
    Oversized() { _size = 0xFFFFFFFCull; }
};

TEST(Scalar, EncodesExactly)
{
    struct Case
    {
        const char *what;
        Scalar scalar;
        // A type byte comes first. A string adds an 8-byte big-endian length and its bytes, a
        // number adds 8 big-endian bytes, and a null adds nothing, so "abc" takes 1 + 8 + 3 = 12
        // bytes.
        const char *bytes;
    } cases[] = {
        {"null C string", Scalar(static_cast<const char *>(nullptr)), "03"},
        {"null data with a size", Scalar(nullptr, 12), "03"},
        {"empty string", Scalar(std::string()), "020000000000000000"},
        {"string with a zero byte", Scalar(std::string("a\0b", 3)), "020000000000000003610062"},
        {"-2", Scalar(int64_t(-2)), "01fffffffffffffffe"},
        {"an int is kept in 64 bits", Scalar(7), "010000000000000007"},
        {"1.0", Scalar(1.0), "043ff0000000000000"},
        {"-0.5", Scalar(-0.5), "04bfe0000000000000"},
        {"character array", Scalar("abc"), "020000000000000003616263"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(encode(c.scalar), c.bytes) << c.what;
}

TEST(Scalar, ByteStringsAreOwnedAndTerminated)
{
    // The array is far larger than its text: the length must come from the first zero byte, giving
    // 6 and not 255 or 256.
    char name[256] = "sender";
    Scalar scalar(name);
    // Changing the source, and later overwriting the first scalar, shows that the copy shares
    // storage with neither.
    name[0] = 'X';
    Scalar copy(scalar);
    scalar = Scalar(1.0);
    ASSERT_EQ(copy.type(), Scalar::String);
    EXPECT_EQ(copy.length(), 6u);
    EXPECT_STREQ(copy.data(), "sender");
    EXPECT_EQ(copy.data()[copy.length()], '\0');
    EXPECT_EQ(scalar.data(), nullptr) << "only byte strings have data";

    Scalar moved(std::move(copy));
    EXPECT_STREQ(moved.data(), "sender");
}

TEST(Scalar, FindtypeMapsUnknownBytesToNull)
{
    // Bytes 0 to 4 map to the type of the same number; 5 to 255 all become Null.
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(Scalar::findtype(static_cast<unsigned char>(byte)), byte <= 4 ? Scalar::Type(byte) : Scalar::Null)
            << byte;
}

TEST(Record, EncodesExactly)
{
    Record empty(5);
    // The header alone is 8 bytes: a 4-byte identifier and a 4-byte count of scalars.
    EXPECT_EQ(empty.size(), 8u);
    EXPECT_EQ(encode(empty, false), "0000000500000000");
    EXPECT_EQ(encode(empty, true), "0000000500000000adc25019");

    Record record(3000);
    record.add("abc").add(1.0);
    // 8 for the header, 12 for "abc" and 9 for the double.
    EXPECT_EQ(record.size(), 29u);
    EXPECT_EQ(record.count(), 2u);
    const char *bytes = "00000bb8"
                        "00000002"
                        "02"
                        "0000000000000003"
                        "616263"
                        "04"
                        "3ff0000000000000";
    EXPECT_EQ(encode(record, false), bytes);
    EXPECT_EQ(encode(record, true), std::string(bytes) + "cb970ec7");

    // reset() also sets the identifier back to 0, not just the count.
    record.reset();
    EXPECT_EQ(record.size(), 8u);
    EXPECT_EQ(encode(record, false), "0000000000000000");
}

TEST(Record, VerifyCatchesOneChangedByte)
{
    Record record(3000);
    record.add("abc").add(1.0).add(int64_t(-2)).add(static_cast<const char *>(nullptr));
    std::vector<char> out(record.size() + 4);
    record.dump(out.data(), true);
    // The checksum is stored big-endian right after the body. Going through uint8_t first stops a
    // negative char from filling the upper bits with ones.
    uint32_t crc = (uint32_t(uint8_t(out[record.size()])) << 24) | (uint32_t(uint8_t(out[record.size() + 1])) << 16) |
                   (uint32_t(uint8_t(out[record.size() + 2])) << 8) | uint32_t(uint8_t(out[record.size() + 3]));
    EXPECT_TRUE(Stored(record, crc).verify());
    EXPECT_FALSE(record.verify()) << "a record built in memory has crc 0";

    struct Case
    {
        const char *what;
        // Each of these is paired with the checksum of the unchanged record. The altered double
        // would still count as equal under the 1e-9 tolerance of operator==, but the checksum
        // covers its exact bits.
        Record changed;
    } cases[] = {
        {"one byte of the string", Record(3000).add("abd").add(1.0).add(int64_t(-2)).add(nullptr)},
        {"the identifier", Record(3001).add("abc").add(1.0).add(int64_t(-2)).add(nullptr)},
        {"the last bit of the double", Record(3000).add("abc").add(1.0000000000000002).add(int64_t(-2)).add(nullptr)},
        {"one scalar fewer", Record(3000).add("abc").add(1.0).add(int64_t(-2))},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(Stored(c.changed, crc).verify()) << c.what;
}

TEST(Record, Equality)
{
    struct Case
    {
        const char *what;
        // Each pair is compared as bare scalars and again inside records, so both operators must
        // follow the same rules. 4294967296 is 2 to the power 32: its low 32 bits are zero, and a
        // comparison narrowed to int would call it equal to 0.
        Scalar a, b;
        bool equal;
    } cases[] = {
        {"doubles closer than 1e-9", Scalar(1.0), Scalar(1.0 + 5e-10), true},
        {"doubles 2e-9 apart", Scalar(1.0), Scalar(1.000000002), false},
        {"4294967296 and 0", Scalar(int64_t(4294967296)), Scalar(int64_t(0)), false},
        {"nulls", Scalar(), Scalar(nullptr, 3), true},
        {"same bytes", Scalar(std::string("a\0b", 3)), Scalar(std::string("a\0b", 3)), true},
        {"bytes after a zero byte", Scalar(std::string("a\0b", 3)), Scalar(std::string("a\0c", 3)), false},
        {"prefix", Scalar("ab"), Scalar("abc"), false},
        {"types differ", Scalar(int64_t(1)), Scalar(1.0), false},
        {"empty string and null", Scalar(""), Scalar(), false},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(Record(1).add(c.a) == Record(1).add(c.b), c.equal) << c.what;
    }
    EXPECT_FALSE(Record(1).add(1.0) == Record(2).add(1.0));
    EXPECT_FALSE(Record(1).add(1.0) == Record(1).add(1.0).add(1.0));
}

TEST(Record, FromKeyValueAndMultiple)
{
    // Key scalars come first and value scalars after them, in order, and the record made this way
    // gets identifier 2.
    KeyValue kv({Scalar("key"), Scalar(int64_t(9))}, {Scalar(2.5)});
    Record record(kv);
    EXPECT_EQ(record.identifier(), 2u);
    EXPECT_EQ(record, Record(2).add("key").add(int64_t(9)).add(2.5));
    EXPECT_EQ(record.size(), 8u + 12 + 9 + 9);

    class Two : public Multiple<Record>
    {
    public:
        bool fill(Record &record) override
        {
            // Returning false is how a source says it has no more records; the Record constructor
            // turns that into an Eof exception.
            if (left == 0) return false;
            EXPECT_EQ(record.size(), 8u) << "starts empty";
            // The old value of left is used before it drops, so the identifiers are 102 and then
            // 101.
            record = Record(100 + left--).add("x");
            return true;
        }
        int left = 2;
    } source;
    EXPECT_EQ(Record(source).identifier(), 102u);
    EXPECT_EQ(Record(source).identifier(), 101u);
    try
    {
        Record after(source);
        FAIL() << "a third record";
    }
    catch (const Eof &error)
    {
        EXPECT_STREQ(error.what(), "EOF");
    }
}

TEST(Buffer, GrowsToExactlyTheRoomNeeded)
{
    Record record(3000);
    record.add("abc").add(1.0);
    Buffer buffer;
    // append returns the room it reserved, not the bytes written: 29 for the record plus 4 for a
    // checksum.
    EXPECT_EQ(buffer.append(record, true), 33u);
    EXPECT_EQ(buffer.length(), 33u);
    EXPECT_EQ(buffer.capacity(), 33u);
    EXPECT_EQ(buffer.append(record, false), 33u);
    // Without a checksum the length grows by 29, from 33 to 62, while the capacity grows by the
    // full 33.
    EXPECT_EQ(buffer.length(), 62u);
    EXPECT_EQ(buffer.capacity(), 66u) << "room for the CRC is reserved even when none is written";
    EXPECT_EQ(hex(buffer.data() + 33, 29), encode(record, false));
    EXPECT_EQ(hex(buffer.data(), 33), encode(record, true)) << "the old bytes moved over";

    buffer.clear();
    EXPECT_EQ(buffer.append(Record(1), false), 12u);
    EXPECT_EQ(buffer.capacity(), 66u) << "a record that fits keeps the block";
    EXPECT_EQ(buffer.length(), 8u);

    EXPECT_EQ(buffer.append(Oversized(), true), 0u) << "a size beyond 32 bits is refused, not written past the block";
    EXPECT_EQ(buffer.length(), 8u);
}

TEST(Identifier, DecodesWritesAndHashes)
{
    // The explicit size is needed because the bytes contain zeros. The first four give the split
    // and the last four the ordinal, both big-endian.
    Identifier identifier("\x00\x00\x00\x02\x00\x01\x00\x03", 8);
    EXPECT_EQ(identifier.split(), 2u);
    EXPECT_EQ(identifier.ordinal(), 0x10003u);
    EXPECT_EQ(identifier, Identifier(2, 0x10003));
    EXPECT_FALSE(identifier == Identifier(0x10003, 2));
    try
    {
        Identifier shortened("\x00\x00\x00\x02\x00\x01\x00", 7);
        FAIL() << "7 bytes";
    }
    catch (const EofError &error)
    {
        EXPECT_STREQ(error.what(), "unexpected EOF");
    }
    // h = split, then h ^= ordinal + 0x9e3779b9 + (h << 6) + (h >> 2), in 64 bits.
    EXPECT_EQ(Identifier::Hash()(Identifier(1, 2)), size_t(0x9e3779faull));
    // For split 1 and ordinal 2 above, the sum is 2 + 0x9e3779b9 + 64 + 0 = 0x9e3779fb, and xor
    // with 1 gives 0x9e3779fa. Here the shift by 6 needs 38 bits, so hashing in 32 bits would lose
    // the upper ones.
    EXPECT_EQ(Identifier::Hash()(Identifier(0xFFFFFFFF, 0xFFFFFFFF)),
              size_t(0xFFFFFFFFull ^ (0xFFFFFFFFull + 0x9e3779b9 + (0xFFFFFFFFull << 6) + (0xFFFFFFFFull >> 2))));

    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Identifier(7, 0xFFFFFFFE).write(file), 8u);
    EXPECT_EQ(fwrite("\x00\x00\x00\x01\x00\x00\x00", 1, 7, file), 7u);
    // A stream open for update must be repositioned or flushed between writing and reading.
    rewind(file);
    EXPECT_EQ(Identifier(file), Identifier(7, 0xFFFFFFFE));
    // Braces are needed: with parentheses the statement would declare a variable named file
    // instead of reading from it.
    EXPECT_THROW(Identifier{file}, EofError) << "7 bytes left";
    fclose(file);

    // A stream that cannot be read fails with the system's reason.
    file = fopen("/dev/null", "w");
    ASSERT_NE(file, nullptr);
    try
    {
        Identifier unreadable(file);
        FAIL() << "read from a write-only stream";
    }
    catch (const SystemError &error)
    {
        // A failed read and the end of the file both come back as a short read, so the error has
        // to be told apart from EofError.
        EXPECT_EQ(error.error(), EBADF);
    }
    fclose(file);
}

} // namespace

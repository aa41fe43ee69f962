/*
 * Checks the trailer of removed identifiers that sits at the end of a data file. The trailer is a
 * magic word, a count, 8 bytes per identifier, the same count and the same magic, so it takes 16 +
 * 8n bytes. RawRemoved locates it when constructed, add extends it in place and traverse hands
 * each identifier to a callback, which may fill a Removed set. The tests compose the expected
 * bytes by hand and compare them with the whole file.
 */
#include "ferrolyn/errors.h"
#include "ferrolyn/rawremoved.h"
#include "ferrolyn/removed.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Ferrolyn;

namespace
{

// A scratch file open for update, with the given bytes.
class File
{
public:
    explicit File(const std::string &content)
    {
        // tmpfile opens the stream for reading and writing and deletes the file once it is closed.
        _file = tmpfile();
        if (!_file) throw std::runtime_error("tmpfile failed");
        fwrite(content.data(), 1, content.size(), _file);
        fflush(_file);
    }
    // A copy would close the same stream a second time.
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File() { fclose(_file); }

    FILE *get() const { return _file; }
    std::string content() const
    {
        // Flushing allows the switch from writing to reading on one stream. The reads leave the
        // position at the end, so RawRemoved must seek for itself afterwards.
        fflush(_file);
        rewind(_file);
        std::string text;
        char buffer[256];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, _file)) > 0;)
            text.append(buffer, n);
        return text;
    }

private:
    FILE *_file;
};

// Takes int because values such as 0x94 do not fit a signed char in a braced list; the result can
// hold zero bytes, which a C string could not.
std::string bytes(std::initializer_list<int> list)
{
    std::string text;
    for (int byte : list)
        text += char(byte);
    return text;
}

const std::string magic = bytes({0x00, 0x94, 0x5E, 0x13});

std::string word(uint32_t value)
{
    // Most significant byte first: 0x01020304 becomes 01 02 03 04.
    return bytes({int(value >> 24), int((value >> 16) & 255), int((value >> 8) & 255), int(value & 255)});
}

std::vector<Identifier> list(const RawRemoved &raw, FILE *file)
{
    std::vector<Identifier> identifiers;
    // traverse returns how many identifiers it visited, which must match the count from the
    // trailer.
    EXPECT_EQ(raw.traverse(file, [&](const Identifier &identifier) { identifiers.push_back(identifier); }),
              int64_t(raw.identifiers()));
    return identifiers;
}

TEST(RawRemoved, AddBuildsAndExtendsTheTrailer)
{
    const std::string data = "ten bytes!";
    File file(data);
    RawRemoved raw(file.get());
    EXPECT_EQ(raw.length(), 10u);
    EXPECT_EQ(raw.trailer(), 0u);

    ASSERT_TRUE(raw.add(file.get(), Identifier(1, 0)));
    const std::string first = word(1) + word(0);
    EXPECT_EQ(file.content(), data + magic + word(1) + first + word(1) + magic) << "the 24 bytes of a first trailer";
    // add updates the object as well as the file, so further calls need no new RawRemoved;
    // length() still covers just the 10 data bytes.
    EXPECT_EQ(raw.trailer(), 24u);
    EXPECT_EQ(raw.length(), 10u);

    const std::string second = word(2) + word(0x01020304);
    ASSERT_TRUE(raw.add(file.get(), Identifier(2, 0x01020304)));
    EXPECT_EQ(file.content().size(), data.size() + 32);
    const std::string third = word(0xFFFFFFFF) + word(7);
    ASSERT_TRUE(raw.add(file.get(), Identifier(0xFFFFFFFF, 7)));
    EXPECT_EQ(file.content(), data + magic + word(3) + first + second + third + word(3) + magic)
        << "a third identifier adds 8 bytes";

    RawRemoved again(file.get());
    EXPECT_EQ(again.length(), 10u);
    EXPECT_EQ(again.trailer(), 40u);
    // data() counts the identifiers alone, 3 * 8 = 24; the two magics and two counts bring the
    // trailer to 40.
    EXPECT_EQ(again.data(), 24u);
    EXPECT_EQ(again.identifiers(), 3u);
    EXPECT_EQ(list(again, file.get()),
              (std::vector<Identifier>{Identifier(1, 0), Identifier(2, 0x01020304), Identifier(0xFFFFFFFF, 7)}));
}

TEST(RawRemoved, DuplicatesStayInTheFileNotInTheSet)
{
    File file("records");
    RawRemoved raw(file.get());
    ASSERT_TRUE(raw.add(file.get(), Identifier(1, 0)));
    ASSERT_TRUE(raw.add(file.get(), Identifier(1, 0)));
    // 0u and not 0: a plain 0 could also convert to the pointer of the constructor that takes
    // bytes and a size.
    ASSERT_TRUE(raw.add(file.get(), Identifier(0u, 1)));

    RawRemoved reread(file.get());
    Removed removed;
    EXPECT_EQ(reread.traverse(file.get(), [&](const Identifier &identifier) { removed.add(identifier); }), 3);
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_TRUE(removed.contains(Identifier(1, 0)));
    EXPECT_TRUE(removed.contains(Identifier(0u, 1)));
    EXPECT_FALSE(removed.contains(Identifier(0u, 0)));
}

TEST(RawRemoved, NoValidTrailerMeansAllData)
{
    const std::string data(40, 'x');
    struct Case
    {
        const char *what;
        std::string content;
        // Expected values: a valid trailer is left out of length, while a rejected one counts as
        // data, so 40 + 24 gives 64. In the last case 0xFFFFFFFF * 8 + 16 would wrap to 8 in 32
        // bits and seem to fit the 56-byte file.
        uint64_t length, trailer;
    } cases[] = {
        {"15 bytes", std::string(15, '\0'), 15, 0},
        {"an empty file", "", 0, 0},
        {"an empty trailer alone", magic + word(0) + word(0) + magic, 0, 16},
        {"an empty trailer after data", data + magic + word(0) + word(0) + magic, 40, 16},
        {"counts differ", data + magic + word(2) + word(1) + word(2) + word(1) + magic, 64, 0},
        {"head magic wrong", data + word(0x00945E14) + word(1) + word(1) + word(2) + word(1) + magic, 64, 0},
        {"tail magic wrong", data + magic + word(1) + word(1) + word(2) + word(1) + word(0x13945E00), 64, 0},
        {"count larger than the file", data + magic + word(9) + word(1) + word(2) + word(9) + magic, 64, 0},
        {"count that would wrap", data + magic + word(0xFFFFFFFF) + word(0xFFFFFFFF) + magic, 56, 0},
    };
    for (const auto &c : cases)
    {
        File file(c.content);
        RawRemoved raw(file.get());
        EXPECT_EQ(raw.length(), c.length) << c.what;
        EXPECT_EQ(raw.trailer(), c.trailer) << c.what;
        EXPECT_EQ(list(raw, file.get()).size(), 0u) << c.what;
    }
}

TEST(RawRemoved, AddKeepsAnInvalidTrailerAsData)
{
    // An invalid trailer is data: the new one follows it.
    File file(magic + word(2) + word(1) + word(2) + word(1) + magic);
    // The two counts, 2 and 1, disagree, so these 24 bytes are not a trailer and add must leave
    // them untouched.
    RawRemoved raw(file.get());
    ASSERT_EQ(raw.trailer(), 0u);
    ASSERT_TRUE(raw.add(file.get(), Identifier(4, 4)));
    RawRemoved reread(file.get());
    EXPECT_EQ(reread.length(), 24u);
    EXPECT_EQ(list(reread, file.get()), std::vector<Identifier>{Identifier(4, 4)});
}

TEST(RawRemoved, Failures)
{
    File file("data" + magic + word(1) + word(3) + word(4) + word(1) + magic);
    RawRemoved raw(file.get());
    ASSERT_EQ(raw.identifiers(), 1u);
    // The exception does not leave traverse; it ends the walk and shows up as -1.
    EXPECT_EQ(raw.traverse(file.get(), [](const Identifier &) { throw std::runtime_error("refused"); }), -1)
        << "a callback that throws";

    char path[] = "/tmp/ferrolyn-removed-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Twenty bytes are enough to hold an empty trailer of 16, so the size alone does not settle
    // whether there is one.
    ASSERT_EQ(write(fd, "twenty bytes of data", 20), 20);
    close(fd);
    FILE *appending = fopen(path, "a");
    ASSERT_NE(appending, nullptr);
    try
    {
        RawRemoved unreadable(appending);
        ADD_FAILURE() << "a stream that cannot be read";
    }
    catch (const SystemError &error)
    {
        EXPECT_EQ(error.error(), EBADF);
    }
    fclose(appending);

    FILE *reading = fopen(path, "r");
    ASSERT_NE(reading, nullptr);
    RawRemoved none(reading);
    EXPECT_EQ(none.length(), 20u);
    // Unlike the constructor, add reports failure by its result, and the object still says there
    // is no trailer.
    EXPECT_FALSE(none.add(reading, Identifier(1, 1))) << "a stream that cannot be written";
    EXPECT_EQ(none.trailer(), 0u);
    fclose(reading);
    unlink(path);
}

} // namespace

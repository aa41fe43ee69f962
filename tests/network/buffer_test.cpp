#include "network/buffer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

using Norvander::Network::Buffer;

namespace
{

std::string content(const Buffer &buffer)
{
    return std::string(buffer.begin(), buffer.end());
}

std::string pattern(size_t size, unsigned seed)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return text;
}

// Every operation on the buffer is mirrored on a std::string; after each step
// content, size and the readers must agree with the model.
TEST(BufferModel, RandomOperationsAgreeWithString)
{
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        std::mt19937 random(seed);
        Buffer buffer;
        std::string model;
        auto pick = [&](size_t limit) { return limit == 0 ? 0 : static_cast<size_t>(random() % (limit + 1)); };
        for (int step = 0; step < 400; ++step)
        {
            switch (random() % 9)
            {
            case 0:
            case 1:
            { // append, sometimes large enough to raise the minimum segment size
                size_t size = random() % 8 == 0 ? pick(5000) : pick(700);
                std::string data = pattern(size, static_cast<unsigned>(step));
                ASSERT_EQ(buffer.append(data.data(), data.size()), size);
                model += data;
                break;
            }
            case 2:
            { // gather append with a skip
                std::string a = pattern(pick(300), 1), b = pattern(pick(300), 2);
                iovec vector[2] = {{a.data(), a.size()}, {b.data(), b.size()}};
                size_t skip = pick(a.size() + b.size());
                size_t added = buffer.append(vector, 2, skip);
                std::string whole = a + b;
                model += whole.substr(skip);
                ASSERT_EQ(added, whole.size() - skip);
                break;
            }
            case 3:
            { // shrink, sometimes past the end
                size_t count = pick(model.size() + 10);
                buffer.shrink(count);
                model.erase(0, std::min(count, model.size()));
                break;
            }
            case 4:
            { // reserve, fill part, release the rest
                size_t count = 1 + pick(3000);
                char *space = buffer.reserve(count);
                size_t used = pick(count);
                std::string data = pattern(used, 9);
                std::memcpy(space, data.data(), used);
                buffer.release(count - used);
                model += data;
                break;
            }
            case 5:
            { // contiguous view across segment borders
                if (model.empty()) break;
                size_t position = pick(model.size() - 1);
                size_t length = 1 + pick(model.size() - position - 1);
                char *view = buffer.buffer(position, length);
                ASSERT_NE(view, nullptr);
                ASSERT_EQ(std::string(view, length), model.substr(position, length));
                ASSERT_EQ(buffer.buffer(position, model.size() - position + 1), nullptr);
                break;
            }
            case 6:
            { // both find forms, from anywhere
                size_t start = pick(model.size() + 2);
                char c = static_cast<char>('a' + random() % 26);
                size_t expected = model.find(c, start);
                ASSERT_EQ(buffer.find(c, start), expected == std::string::npos ? Buffer::npos : expected);
                if (model.size() > 4)
                {
                    size_t at = pick(model.size() - 4);
                    std::string needle = model.substr(at, 1 + pick(3));
                    size_t from = pick(at);
                    ASSERT_EQ(buffer.find(needle.data(), from, needle.size()), model.find(needle, from));
                }
                std::string absent = "#!";
                ASSERT_EQ(buffer.find(absent.data(), 0, absent.size()), Buffer::npos);
                break;
            }
            case 7:
            { // copyto into bytes and into iovecs
                size_t position = pick(model.size() + 2);
                size_t length = pick(model.size());
                std::string target(model.size() + 4, '\0');
                size_t copied = buffer.copyto(target.data(), position, length);
                std::string expected = position >= model.size() ? std::string()
                                       : length == 0            ? model.substr(position)
                                                                : model.substr(position, length);
                // into bytes, a length of 0 is nothing: the target is sized by it
                ASSERT_EQ(std::string(target.data(), copied), length == 0 ? std::string() : expected);
                iovec vector[64];
                size_t filled = buffer.copyto(vector, 64, position, length);
                std::string gathered;
                for (size_t i = 0; i < filled; ++i)
                    gathered.append(static_cast<char *>(vector[i].iov_base), vector[i].iov_len);
                ASSERT_EQ(gathered, expected);
                break;
            }
            case 8:
            { // swap twice is the identity, spare segments included
                Buffer other;
                other.append("xyz", 3);
                buffer.swap(other);
                ASSERT_EQ(content(buffer), "xyz");
                buffer.swap(other);
                break;
            }
            }
            ASSERT_EQ(buffer.size(), model.size()) << "seed " << seed << " step " << step;
            ASSERT_EQ(content(buffer), model) << "seed " << seed << " step " << step;
        }
    }
}

TEST(Buffer, LargeAppendMakesOneSegmentAndRaisesTheMinimum)
{
    Buffer buffer;
    std::string data = pattern(100000, 3);
    buffer.append(data.data(), data.size());
    EXPECT_EQ(buffer.segments(), 1u);
    EXPECT_EQ(buffer.minimum(), 50000u);
    EXPECT_EQ(content(buffer), data);
}

TEST(Buffer, ShrinkOfExactlyOrMoreThanTheSizeLeavesAUsableEmptyBuffer)
{
    for (size_t extra : {0u, 1u, 5000u})
    {
        Buffer buffer;
        std::string data = pattern(3000, 1);
        buffer.append(data.data(), data.size());
        buffer.shrink(data.size() + extra);
        EXPECT_TRUE(buffer.empty());
        EXPECT_EQ(buffer.copyto(data.data(), 0, 0), 0u) << "nothing to copy at the end";
        buffer.append("next", 4);
        EXPECT_EQ(content(buffer), "next");
    }
}

TEST(Buffer, ConsumedSegmentsAreTrimmedToTheSpareLimit)
{
    Buffer buffer;
    // Ten segments of the minimum size: 10 KiB of capacity.
    for (int i = 0; i < 10; ++i)
    {
        std::string data = pattern(1024, static_cast<unsigned>(i));
        buffer.append(data.data(), data.size());
    }
    ASSERT_EQ(buffer.segments(), 10u);
    buffer.shrink(buffer.size());
    // Spare capacity may stay up to 4096 bytes; the cursor segment always stays.
    EXPECT_LE(buffer.segments(), 4u);
    EXPECT_GE(buffer.segments(), 1u);
}

// A reader of lines takes each line as one view and removes it, while reads of a burst each come in behind; every
// read leaves a line that crosses into the next one. The buffer must hold about one read and one line, whatever the
// total: joins that carried a whole segment along, or left its copy behind, grew it by every read.
TEST(Buffer, ALineReaderOverManyLargeReadsHoldsAboutOneRead)
{
    const size_t read = 256 * 1024;
    const std::string line = std::string(46, 'x') + "\r\n";
    std::string stream;
    while (stream.size() < 40 * read)
        stream += std::to_string(stream.size() / line.size()) + line;
    Buffer buffer;
    size_t lines = 0, most = 0;
    std::string taken;
    for (size_t at = 0; at < stream.size(); at += read)
    {
        size_t size = std::min(read, stream.size() - at);
        std::memcpy(buffer.reserve(size), stream.data() + at, size);
        for (size_t feed; (feed = buffer.find('\n', 0)) != Buffer::npos; ++lines)
        {
            const char *view = buffer.buffer(0, feed + 1);
            ASSERT_NE(view, nullptr);
            taken.append(view, feed + 1);
            buffer.shrink(feed + 1);
        }
        most = std::max(most, buffer.segments());
    }
    EXPECT_EQ(taken, stream);
    EXPECT_GT(lines, 40u);
    EXPECT_LE(most, 3u);
}

TEST(Buffer, ReserveAndPartialReleaseGrowByTheFilledBytes)
{
    Buffer buffer;
    buffer.append("abc", 3);
    char *space = buffer.reserve(5000);
    std::memcpy(space, "defg", 4);
    buffer.release(5000 - 4);
    EXPECT_EQ(content(buffer), "abcdefg");
}

TEST(Buffer, ReadFromFillsReservedSpaceAndGivesBackTheRest)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    std::string data = pattern(1500, 4);
    ASSERT_EQ(write(pair[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    Buffer buffer;
    buffer.append("<", 1);
    EXPECT_EQ(buffer.readfrom(pair[0], 8192), 1500);
    EXPECT_EQ(buffer.readfrom(pair[0], 8192), -1) << "nothing waiting: EAGAIN";
    EXPECT_EQ(content(buffer), "<" + data);
    close(pair[0]);
    close(pair[1]);
}

} // namespace

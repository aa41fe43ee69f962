#include "ferrolyn/errors.h"
#include "ferrolyn/input.h"
#include "ferrolyn/output.h"
#include "ferrolyn/rawremoved.h"
#include "files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

using namespace Ferrolyn;
using namespace Files;

namespace
{

const Settings small(2048, 1024);

void write(const std::string &path, uint32_t from, uint32_t to, size_t noise)
{
    Files::write(path, from, to, noise, small);
}

TEST(Continuation, ReopeningChangesNothing)
{
    Directory directory;
    auto once = directory.path("once"), twice = directory.path("twice");
    write(once, 0, 40, 0);
    write(twice, 0, 25, 0);
    write(twice, 25, 40, 0);
    EXPECT_EQ(contents(twice), contents(once));
    // Reopening without records leaves the file as it is.
    {
        Output output(twice.c_str(), small);
    }
    EXPECT_EQ(contents(twice), contents(once));

    // Also over a split boundary, with records that do not compress.
    write(once, 100, 110, 900);
    write(twice, 100, 105, 900);
    write(twice, 105, 110, 900);
    EXPECT_EQ(contents(twice), contents(once));
}

TEST(Continuation, CutFilesAreRepaired)
{
    Directory directory;
    auto original = directory.path("original");
    write(original, 0, 6, 900); // three splits of two records, one record per block
    auto bytes = contents(original);
    auto layout = walk(bytes);
    ASSERT_EQ(layout.blocks.size(), 6u);
    struct
    {
        const char *name;
        size_t cut;
        uint32_t kept;
    } cases[] = {
        {"inside the first header", 10, 0},
        {"after the first header", 24, 0},
        {"after the third header", 2 * 2048 + 24, 4},
        {"inside a block", size_t(layout.blocks[5].offset + 100), 5},
        {"inside a block's checksum", size_t(layout.blocks[5].end() - 2), 5},
        {"after a block without end marker", size_t(layout.blocks[5].end()), 6},
        {"inside the third header", 2 * 2048 + 10, 4},
    };
    for (auto c : cases)
    {
        auto path = directory.path("cut");
        store(path, bytes.substr(0, c.cut));
        write(path, 50, 53, 900);
        auto expected = std::vector<Record>();
        for (uint32_t i = 0; i < c.kept; ++i)
            expected.push_back(record(i, 900));
        for (uint32_t i = 50; i < 53; ++i)
            expected.push_back(record(i, 900));
        EXPECT_EQ(readAll(path), expected) << c.name;
        // Every split the writer left starts with a header and ends after its last block.
        auto after = walk(contents(path));
        EXPECT_EQ(after.blocks.size(), expected.size()) << c.name;
    }
}

TEST(Continuation, RecordCutBetweenItsBlocksIsDropped)
{
    // A record larger than a block goes out as several blocks; a crash between them leaves its first blocks
    // complete on disk. Records added after reopening must not be read as the rest of it.
    Directory directory;
    struct
    {
        const char *name;
        uint32_t before;
    } cases[] = {{"after other records", 3}, {"first in its split", 0}};
    for (auto c : cases)
    {
        auto path = directory.path("large");
        std::filesystem::remove(path);
        {
            Output output(path.c_str(), small);
            for (uint32_t i = 0; i < c.before; ++i)
                ASSERT_TRUE(output.add(record(i)));
            ASSERT_TRUE(output.add(record(10, 1500)));
        }
        auto bytes = contents(path);
        auto layout = walk(bytes);
        ASSERT_EQ(layout.blocks.size(), c.before > 0 ? 3u : 2u) << c.name;
        const Block &first = layout.blocks[layout.blocks.size() - 2];
        for (bool marked : {false, true})
        {
            // The end marker the writer puts after each block, or a crash before it.
            std::string cut = bytes.substr(0, first.end());
            if (marked) cut += le(0xFFFFFFFF, 4) + std::string(4, '\0');
            store(path, cut);
            std::vector<Record> expected;
            for (uint32_t i = 0; i < c.before; ++i)
                expected.push_back(record(i));
            // Reopening alone already ends the data before the unfinished record.
            {
                Output output(path.c_str(), small);
            }
            EXPECT_EQ(readAll(path), expected) << c.name << (marked ? ", marked, reopened" : ", reopened");
            write(path, 50, 53, 0);
            for (uint32_t i = 50; i < 53; ++i)
                expected.push_back(record(i));
            EXPECT_EQ(readAll(path), expected) << c.name << (marked ? ", marked" : "");
        }
    }
}

TEST(Continuation, ForeignFileIsLeftAlone)
{
    Directory directory;
    auto path = directory.path("foreign");
    std::string foreign = "this is not a record fil";
    store(path, foreign);
    EXPECT_THROW(Output(path.c_str(), small), HeaderError);
    EXPECT_EQ(contents(path), foreign);
}

TEST(Continuation, SplitWithoutChecksumsIsContinuedWithout)
{
    Directory directory;
    auto path = directory.path("nochecksums");
    std::string records = encoding(record(1), false) + encoding(record(2), false);
    store(path, split(0x345A4C53, {records}, 2048));
    {
        Output output(path.c_str(), small);
        for (uint32_t i = 3; i < 30; ++i)
            ASSERT_TRUE(output.add(record(i, 200)));
    }
    auto layout = walk(contents(path));
    ASSERT_GT(layout.splits.size(), 1u); // the new splits declare that their records carry no checksum
    auto bytes = contents(path);
    for (size_t i = 1; i < layout.splits.size(); ++i)
        EXPECT_EQ(bytes[layout.splits[i]], '\x01');
    std::vector<Record> expected{record(1), record(2)};
    for (uint32_t i = 3; i < 30; ++i)
        expected.push_back(record(i, 200));
    EXPECT_EQ(readAll(path), expected);
}

TEST(Continuation, ReloadedBlockIsPassedAsItStands)
{
    // A block stored as it is although it compresses well (another writer's choice): moving past it must use its
    // length on disk, not the length compressing it again would give.
    Directory directory;
    auto path = directory.path("stored");
    std::string records;
    std::vector<Record> expected;
    for (uint32_t i = 0; records.size() < 1800; ++i)
    {
        expected.push_back(record(i));
        records += encoding(expected.back(), true);
    }
    store(path, split(0x56525100, {records}, 2048));
    {
        Output output(path.c_str(), small);
        for (uint32_t i = 100; i < 104; ++i)
        {
            expected.push_back(record(i, 150));
            ASSERT_TRUE(output.add(expected.back()));
        }
    }
    EXPECT_EQ(readAll(path), expected);
}

TEST(Continuation, TrailerThatCannotBeWrittenFailsTheClose)
{
    Directory directory;
    auto path = directory.path("readonly");
    write(path, 0, 3, 0);
    markRemoved(path, {Identifier(0u, 1u)});
    auto before = contents(path);
    RawOutput output(fopen(path.c_str(), "r"), small);
    EXPECT_FALSE(output.close());
    EXPECT_FALSE(output.close());
    EXPECT_EQ(contents(path), before);
}

} // namespace

#pragma once
// Scratch record files for the writer, reader and view tests, and the framing walked independently of the reader.
#include "ferrolyn/crc32.h"
#include "ferrolyn/input.h"
#include "ferrolyn/output.h"
#include "ferrolyn/rawremoved.h"
#include "ferrolyn/record.h"
#include "foundation/toolbox/filecontents.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace Ferrolyn
{

inline void PrintTo(const Record &record, std::ostream *out)
{
    *out << "record " << record.identifier() << " of " << record.count() << " scalars";
}

} // namespace Ferrolyn

namespace Files
{

inline uint32_t le32(const std::string &bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + size_t(i)));
    return value;
}

inline uint64_t le64(const std::string &bytes, size_t at)
{
    return uint64_t(le32(bytes, at)) | (uint64_t(le32(bytes, at + 4)) << 32);
}

inline std::string le(uint64_t value, size_t width)
{
    std::string bytes;
    for (size_t i = 0; i < width; ++i)
        bytes += char((value >> (8 * i)) & 255);
    return bytes;
}

/// A directory that is removed with what it holds.
class Directory
{
public:
    Directory()
    {
        char name[] = "/tmp/ferrolyn-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
        _path = name;
    }
    Directory(const Directory &) = delete;
    Directory &operator=(const Directory &) = delete;
    ~Directory() { std::filesystem::remove_all(_path); }

    std::string path(const std::string &name) const { return _path + "/" + name; }

private:
    std::string _path;
};

inline std::string contents(const std::string &path)
{
    return Norvander::Toolbox::FileContents(path.c_str());
}

inline void store(const std::string &path, const std::string &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

/// Record i of a reproducible series; noise makes its strings incompressible, so sizes are known.
inline Ferrolyn::Record record(uint32_t i, size_t noise = 0)
{
    Ferrolyn::Record record(1000 + i);
    record.add(int64_t(i)).add("message " + std::to_string(i)).add(0.5 * i);
    std::string bytes;
    std::mt19937 random(i);
    for (size_t k = 0; k < noise; ++k)
        bytes += char(random());
    if (noise > 0) record.add(bytes);
    return record;
}

/// The encoding of a record, with its CRC when asked.
inline std::string encoding(const Ferrolyn::Record &record, bool crc)
{
    std::string bytes(record.size() + 4, '\0');
    bytes.resize(record.dump(bytes.data(), crc));
    return bytes;
}

/// The records the iteration yields.
inline std::vector<Ferrolyn::Record> readAll(const std::string &path, int64_t first = 0, uint64_t count = UINT64_MAX)
{
    Ferrolyn::Input input(path, first, count);
    std::vector<Ferrolyn::Record> records;
    for (const auto &record : input)
        records.push_back(record);
    return records;
}

/// Records from to to (not included) of the series, added to the file through one Output.
inline void write(const std::string &path, uint32_t from, uint32_t to, size_t noise, const Ferrolyn::Settings &settings)
{
    Ferrolyn::Output output(path.c_str(), settings);
    for (uint32_t i = from; i < to; ++i)
        ASSERT_TRUE(output.add(record(i, noise))) << i;
}

/// Appends the identifiers to the file's removal trailer.
inline void markRemoved(const std::string &path, const std::vector<Ferrolyn::Identifier> &identifiers)
{
    FILE *file = fopen(path.c_str(), "r+");
    ASSERT_NE(file, nullptr);
    Ferrolyn::RawRemoved removed(file);
    for (const auto &identifier : identifiers)
        EXPECT_TRUE(removed.add(file, identifier));
    fclose(file);
}

/// One split, built by hand: the header with the given first word, the blocks stored as they are, the end marker.
inline std::string split(uint32_t word, const std::vector<std::string> &blocks, uint64_t size = 4096)
{
    std::string header = le(word, 4) + le(1, 4) + le(size, 8) + le(std::min<uint64_t>(4096, size - 40), 4);
    uint32_t chain = Ferrolyn::crc32(header.data(), 20, 0);
    std::string bytes = header + le(chain, 4);
    for (const auto &data : blocks)
    {
        std::string framed = le(uint32_t(data.size()) | 0x80000000, 4) + data;
        uint32_t checksum = Ferrolyn::crc32(framed.data(), framed.size(), 0);
        bytes += framed + le(checksum, 4);
        chain = Ferrolyn::crc32(le(checksum, 4).data(), 4, chain);
    }
    bytes += le(0xFFFFFFFF, 4) + le(chain, 4);
    bytes.resize(size, '\0');
    return bytes;
}

/// A block as the framing stands on disk.
struct Block
{
    size_t split;
    uint64_t offset;
    uint32_t length;
    bool compressed;
    uint64_t end() const { return offset + 8 + length; }
};

/// The splits' blocks, walked from each header up to its end marker.
struct Layout
{
    std::vector<uint64_t> splits;
    std::vector<Block> blocks;
    std::vector<uint64_t> markers;
};

inline Layout walk(const std::string &bytes)
{
    Layout layout;
    for (uint64_t start = 0; start + 24 <= bytes.size();)
    {
        if (bytes.compare(start + 1, 3, "QRV") != 0 && bytes.compare(start, 4, "SLZ4") != 0) break;
        layout.splits.push_back(start);
        uint64_t at = start + 24;
        while (at + 8 <= bytes.size() && le32(bytes, at) != 0xFFFFFFFF)
        {
            uint32_t word = le32(bytes, at);
            layout.blocks.push_back({layout.splits.size() - 1, at, word & 0x7FFFFFFF, (word >> 31) == 0});
            at += 8 + (word & 0x7FFFFFFF);
        }
        layout.markers.push_back(at);
        uint64_t size = le64(bytes, start + 8);
        if (size == 0) break;
        start += size;
    }
    return layout;
}

} // namespace Files

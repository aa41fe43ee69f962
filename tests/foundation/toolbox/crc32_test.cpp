/*
 * Checks the CRC-32C functions against a JSON file of known results and against each other. A
 * small reader turns the file into vectors, and a list of function pointers lets the same checks
 * run over each implementation this processor can execute. The functions work on the bare
 * register, so the caller supplies the starting value and the final inversion.
 */
#include "foundation/toolbox/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Norvander::Toolbox;

namespace
{

struct Vector
{
    std::string name;
    std::vector<unsigned char> input;
    uint32_t expected;
};

// The value of a "key": member after position (a string without its quotes, or
// a literal such as null or a number); position becomes npos when there is none.
std::string member(const std::string &json, const std::string &key, size_t &position)
{
    // The search starts at position and moves it past the value found, so members must be asked
    // for in the order in which the file lists them. The quotes around the key keep it from
    // matching part of a longer name.
    size_t at = json.find("\"" + key + "\"", position);
    if (at == std::string::npos)
    {
        position = std::string::npos;
        return {};
    }
    size_t start = json.find_first_not_of(" \t\n", json.find(':', at) + 1);
    if (json[start] == '"')
    {
        // The value ends at the next quote; escaped quotes are not interpreted.
        size_t close = json.find('"', start + 1);
        position = close + 1;
        return json.substr(start + 1, close - start - 1);
    }
    size_t end = json.find_first_of(",}\n", start);
    position = end;
    return json.substr(start, end - start);
}

std::vector<Vector> vectors()
{
    std::ifstream file(KESTROM_VECTORS_DIR "/crc32c/crc32c-vectors.json");
    std::stringstream text;
    text << file.rdbuf();
    const std::string json = text.str();
    std::vector<Vector> result;
    for (size_t position = 0;;)
    {
        std::string name = member(json, "name", position);
        // No further name means that the last vector has been read.
        if (position == std::string::npos) break;
        std::string hex = member(json, "input_hex", position);
        size_t length = std::stoul(member(json, "input_len", position));
        std::string crc = member(json, "crc32c", position);
        Vector vector{name, {}, static_cast<uint32_t>(std::stoul(crc, nullptr, 16))};
        // a long input is given only by its length: that many zero bytes
        if (hex == "null") vector.input.assign(length, 0);
        // Two hex digits make one byte: "3132" gives 0x31 and then 0x32.
        for (size_t i = 0; hex != "null" && i + 1 < hex.size(); i += 2)
            vector.input.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        // Compares the decoded bytes with the length stated in the file, so a misread input is
        // reported here and not as a wrong checksum.
        EXPECT_EQ(vector.input.size(), length) << name;
        result.push_back(std::move(vector));
    }
    return result;
}

using Path = uint32_t (*)(const void *, size_t, uint32_t);

// The instruction path is listed only where the processor has it, since running it elsewhere would
// stop the process with an illegal instruction.
std::vector<std::pair<const char *, Path>> paths()
{
    std::vector<std::pair<const char *, Path>> result = {{"chosen", &crc32}, {"table", &crc32Table}};
    if (crc32Hardware()) result.emplace_back("instruction", &crc32Instruction);
    return result;
}

} // namespace

TEST(Crc32, PublishedVectorsOnEveryPath)
{
    auto cases = vectors();
    // A file that cannot be opened yields no vectors, and the loops below would then pass without
    // checking anything.
    ASSERT_GE(cases.size(), 9u) << "vector file not found or not understood";
    // The published values assume a register that starts with all bits set and is inverted at the
    // end, hence the seed and the "~".
    for (const auto &[label, path] : paths())
        for (const auto &vector : cases)
            EXPECT_EQ(~path(vector.input.data(), vector.input.size(), 0xFFFFFFFFu), vector.expected)
                << label << ": " << vector.name;
}

TEST(Crc32, RegisterIsNeitherPresetNorInverted)
{
    for (const auto &[label, path] : paths())
    {
        EXPECT_EQ(path("123456789", 9, 0), 0x58E3FA20u) << label;
        // With no bytes to process, the register comes back as it went in.
        EXPECT_EQ(path("", 0, 0x12345678u), 0x12345678u) << label;
        // Continuing over a split gives the CRC of the whole.
        EXPECT_EQ(path("456789", 6, path("123", 3, 0)), 0x58E3FA20u) << label;
    }
}

TEST(Crc32, InstructionEqualsTableForEveryLengthAndAlignment)
{
    if (!crc32Hardware()) GTEST_SKIP() << "processor without SSE4.2";
    // The largest offset, 15, plus the largest length, 64, reaches 79 of the 80 bytes. Aligning
    // the buffer to 16 makes each offset the true misalignment of the data.
    alignas(16) unsigned char buffer[64 + 16];
    for (size_t i = 0; i < sizeof buffer; ++i)
        buffer[i] = static_cast<unsigned char>(i * 37 + 11);
    for (uint32_t seed : {0u, 0xFFFFFFFFu, 0xA5A5A5A5u})
        for (size_t offset = 0; offset < 16; ++offset)
            for (size_t length = 0; length <= 64; ++length)
                ASSERT_EQ(crc32Instruction(buffer + offset, length, seed), crc32Table(buffer + offset, length, seed))
                    << "offset " << offset << " length " << length << " seed " << seed;
}

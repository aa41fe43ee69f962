/*
 * Checks how a cell turns its bytes into numbers and truth values, and how a row answers for
 * columns that are NULL or absent. The first test lays cells straight over texts, and the second
 * builds a result in memory and reads it through a row, so neither needs a database. Input that
 * holds no number reads as zero, and an absent column as empty data.
 */
#include "sql/resultimpl.h"
#include "sql/row.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

using namespace Norvander::Sql;

TEST(Cell, ConversionsOfTexts)
{
    struct Case
    {
        std::string text;
        long asLong;
        unsigned long asUnsigned;
        int asInt;
        bool asBool;
    };
    // The truth value does not follow the number: "007" reads as 7 but false, "abc" as 0 but true.
    // Past the signed range, long stops at LONG_MAX, whose low 32 bits give the int -1.
    const Case cases[] = {
        {"", 0, 0, 0, false},
        {"0", 0, 0, 0, false},
        {"007", 7, 7, 7, false},
        {"42abc", 42, 42, 42, true},
        {"abc", 0, 0, 0, true},
        {"-3", -3, static_cast<unsigned long>(-3), -3, true},
        {"4294967297", 4294967297L, 4294967297UL, 1, true}, // int keeps the low 32 bits
        {"18446744073709551615", LONG_MAX, ULONG_MAX, -1, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.text);
        Cell cell(c.text.data(), c.text.size());
        EXPECT_EQ(static_cast<long>(cell), c.asLong);
        EXPECT_EQ(static_cast<unsigned long>(cell), c.asUnsigned);
        EXPECT_EQ(static_cast<int>(cell), c.asInt);
        EXPECT_EQ(static_cast<bool>(cell), c.asBool);
    }
    // A view needs no terminator: the conversion reads only the cell's bytes.
    const char digits[] = {'1', '2', '3'};
    EXPECT_EQ(static_cast<long>(Cell(digits, 2)), 12);
    EXPECT_DOUBLE_EQ(Cell("2.5", 3).toDouble(), 2.5);
}

TEST(Row, NullAndMissingColumnsReadEmpty)
{
    auto result = std::make_shared<CopiedResult>(std::vector<std::string>{"a", "b", "a"});
    result->append({"x", "", "second a"}, {false, true, false});
    Row row(result, 0);
    EXPECT_EQ(row.size(), 3u);
    EXPECT_EQ(row.index("a"), 0) << "the first column of a name answers";
    EXPECT_EQ(row.index("missing"), -1);
    EXPECT_EQ(row["b"].data(), nullptr) << "NULL";
    EXPECT_EQ(row["b"].size(), 0u);
    EXPECT_EQ(row["missing"].data(), nullptr);
    EXPECT_EQ(row[7].str(), "");
    EXPECT_EQ(row[2].str(), "second a");
    std::ostringstream out;
    out << row["a"] << row["b"];
    EXPECT_EQ(out.str(), "x");
}

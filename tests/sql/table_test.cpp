/*
 * Checks how a table description is built, compared and matched against defaults as reported in
 * SQL text. The builder and equality tests start from one shared sample, made anew by each call so
 * that edits in one case cannot reach another. The last test needs no table and feeds strings
 * straight to the normaliser.
 */
#include "sql/connectionimpl.h"
#include "sql/table.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Norvander::Sql;

namespace
{

// The equality rows are edits relative to these values: a varchar length of 100 differs only
// because 200 is declared here. Adjust both together, or a row may stop changing anything.
Table declared()
{
    Table table("pools");
    table.addInteger("id", 0);
    table.addVarchar("name", 200);
    table.addInteger("pool_id", -1);
    table.addText("description");
    table.addUniqueKey("pools_id", "id");
    table.addUniqueKey("pools_name", "name", "pool_id");
    table.setAutoIncrement("id");
    return table;
}

} // namespace

TEST(Table, BuildersFixEveryColumn)
{
    auto table = declared();
    const auto &id = *table.columns.at("id");
    EXPECT_TRUE(id.autoIncrement);
    EXPECT_TRUE(id.notNull);
    const auto &pool = *table.columns.at("pool_id");
    EXPECT_EQ(pool.type, Type::integer);
    EXPECT_EQ(pool.value, "-1") << "the second argument is the default";
    EXPECT_FALSE(pool.autoIncrement);
    EXPECT_EQ(table.columns.at("name")->length, 200);
    EXPECT_EQ(table.columns.at("description")->type, Type::longtext);
    EXPECT_EQ(table.keys.at("pools_name")->columns, (std::vector<std::string>{"name", "pool_id"}));

    table.setAutoIncrement("pool_id");
    EXPECT_FALSE(table.columns.at("id")->autoIncrement) << "the flag moves";
    EXPECT_TRUE(table.columns.at("pool_id")->autoIncrement);
    // The name is recorded before its column exists; adding the column must then set its flag, and
    // "pool_id" must have lost its own by the end.
    table.setAutoIncrement("later");
    table.addInteger("later", 0);
    EXPECT_TRUE(table.columns.at("later")->autoIncrement) << "the builder follows the recorded name";
    EXPECT_FALSE(table.columns.at("pool_id")->autoIncrement);
}

TEST(Table, EqualityAsTheCheckSeesIt)
{
    struct Case
    {
        const char *what;
        std::function<void(Table &)> change;
        bool equal;
    };
    // Rows that reuse a name, such as "pool_id" or "pools_name", rely on the add calls replacing
    // the earlier definition. Clearing autoIncrement empties the table's recorded name without
    // touching the flag on "id".
    const Case cases[] = {
        {"identical", [](Table &) {}, true},
        {"key columns in another order", [](Table &t) { t.addUniqueKey("pools_name", "pool_id", "name"); }, true},
        {"auto-increment default is ignored", [](Table &t) { t.columns.at("id")->value = "17"; }, true},
        {"extra column", [](Table &t) { t.addInteger("extra", 0); }, false},
        {"missing column", [](Table &t) { t.columns.erase("description"); }, false},
        {"other varchar length", [](Table &t) { t.addVarchar("name", 100); }, false},
        {"other default", [](Table &t) { t.addInteger("pool_id", 0); }, false},
        {"other type", [](Table &t) { t.addVarchar("pool_id", 10); }, false},
        {"64 bits where 32 are declared", [](Table &t) { t.addBigInteger("pool_id", -1); }, false},
        {"nullable", [](Table &t) { t.columns.at("name")->notNull = false; }, false},
        {"no auto-increment", [](Table &t) { t.autoIncrement.clear(); }, false},
        {"extra key", [](Table &t) { t.addUniqueKey("more", "name"); }, false},
        {"key not unique", [](Table &t) { t.keys.at("pools_id")->unique = false; }, false},
        {"key with other columns", [](Table &t) { t.addUniqueKey("pools_name", "name", "id"); }, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        auto live = declared();
        c.change(live);
        // The edited table is always the left operand, so the reverse comparison is not covered.
        EXPECT_EQ(live.equals(declared()), c.equal);
    }
}

TEST(Table, ReportedDefaultsAreNormalised)
{
    // Casts, parentheses and outer quotes go, and a doubled quote becomes one; "::" inside quotes
    // is data and stays.
    const std::pair<const char *, const char *> cases[] = {
        {"''::character varying", ""}, {"'-1'::integer", "-1"}, {"(-1)", "-1"}, {"0", "0"}, {"''", ""},
        {"'it''s'", "it's"},           {"'a::b'", "a::b"},      {"", ""},
    };
    for (const auto &[reported, expected] : cases)
        EXPECT_EQ(normalizeDefault(reported), expected) << reported;
}

// One suite, run on every engine against a real database: a SQLite file, the private
// PostgreSQL cluster and the private MariaDB server.
#include "servers.h"

#include "sql/connection.h"
#include "sql/connectionimpl.h"
#include "sql/rows.h"
#include "sql/statement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <thread>
#include <vector>

using namespace Norvander::Sql;

namespace
{

// One engine as a test parameter. The name also steers the tests: several compare it with "sqlite"
// to choose the expected outcome, so renaming an entry changes what they demand.
struct Engine
{
    const char *name;
    // A function and not a reference, so that building the static table asks no server for its
    // state; SetUp makes the call. Null means that the engine has no server and works on a file.
    const SqlTest::Server *(*server)();
    /// A column that keeps any bytes, for the binary placeholder.
    const char *bytesType;
    /// Whether a text column can hold a NUL byte.
    bool nulInText;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Engine.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Engine &engine, std::ostream *out)
{
    *out << engine.name;
}

const SqlTest::Server *none()
{
    return nullptr;
}
const SqlTest::Server *postgresql()
{
    return &SqlTest::postgresql();
}
const SqlTest::Server *mariadb()
{
    return &SqlTest::mariadb();
}

// The names become suffixes of the test names, where GoogleTest does not accept spaces or dashes.
// PostgreSQL is the one entry whose text type refuses a NUL byte, which sends the round-trip test
// down its other branch.
const Engine engines[] = {
    {"sqlite", none, "blob", true},
    {"postgresql", postgresql, "bytea", false},
    {"mysql", mariadb, "longblob", true},
};

// Tables the tests make; each test starts without them.
const char *tables[] = {"kt_values", "kt_numbers", "kt_rows",  "kt_pools", "kt_pools_kestrom_rebuild",
                        "Kt_Mixed",  "kt order",   "kt_locked"};

// Gives each test a fresh connection in db and a database without the listed tables. The server
// databases outlive a single test, so a new table name used by a test belongs in that list too, or
// its leftovers reach the next run of the suite.
class EngineTest : public ::testing::TestWithParam<Engine>
{
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test goes on with a null db
    // or with a table that could not be dropped.
    void SetUp() override
    {
        const auto *server = GetParam().server();
        if (server == nullptr)
        {
            // Parameterised test names hold "/", which a file name must not.
            std::string file = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            // For example "QuotedValuesRoundTrip/sqlite" becomes "QuotedValuesRoundTrip_sqlite",
            // so every SQLite test gets a file of its own.
            for (auto &c : file)
                if (c == '/') c = '_';
            _address = "sqlite://" + SqlTest::scratch() + "/" + file + ".sqlite";
        }
        else
        {
            ASSERT_TRUE(server->error.empty())
                << "the " << GetParam().name << " server did not start: " << server->error;
            _address = server->address;
            _password = server->password;
        }
        // The drops come after connecting and before the body. They rely on drop() succeeding for
        // a missing table, which is the usual case here.
        db = std::make_unique<Connection>(Dsn(_address));
        for (const char *table : tables)
            ASSERT_TRUE(db->drop(Table(table))) << table;
    }

    /// Runs a statement that must succeed.
    void exec(const std::string &text) { ASSERT_NO_THROW(Rows(db.get(), text)) << text; }

    /// The single field of a query.
    std::string one(const std::string &text)
    {
        // The marker for an empty result keeps "no row" apart from a field that is NULL or empty,
        // since both of those read as "".
        Rows rows(db.get(), text);
        return rows.empty() ? "<no row>" : (*rows.begin())[0].str();
    }

    std::string _address;
    // Stays empty for SQLite, which has no login; the test of refused logins ends early on that.
    std::string _password;
    std::unique_ptr<Connection> db;
};

// Sends each value through the text placeholder "?" and the binary placeholder "#" of one
// statement, reads both columns back and compares them byte for byte. A value that broke out of
// its literal would change the statement, the row or the table.
TEST_P(EngineTest, QuotedValuesRoundTrip)
{
    exec(std::string("create table kt_values (id integer, t text, b ") + GetParam().bytesType + ")");
    struct Case
    {
        const char *what;
        std::string value;
    };
    // The values with NUL bytes are built with an explicit length, because a plain C string would
    // end at the first NUL. "\\0" in the backslash case is a backslash and a digit, not a NUL. The
    // backslash at its end would swallow the closing quote wherever backslashes escape.
    const Case cases[] = {
        {"empty", ""},
        {"quotes", "it's \"quoted\" ''twice'' '"},
        {"backslashes", "\\ \\\\ \\' \\n \\0 ends in \\"},
        {"placeholder characters", "? ! & # ?? '?'"},
        {"comment and statement", "x'; drop table kt_values; -- "},
        {"UTF-8", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x93\xa7"},
        {"NUL bytes", std::string("a\0b\0\0c", 6)},
        {"only a NUL", std::string("\0", 1)},
    };
    int id = 0;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        bool nul = c.value.find('\0') != std::string::npos;
        Statement insert(db.get(), "insert into kt_values (id, t, b) values (?, ?, #)");
        insert << ++id;
        // fillnext() is used here in place of "<<" because its result tells whether the value was
        // accepted.
        bool quoted = insert.fillnext(c.value);
        insert.fillnext(c.value);
        // The row is still written, under the same id but with an empty text, so that the binary
        // column is tested with NUL bytes and the row count at the end comes out the same on every
        // engine.
        if (nul && !GetParam().nulInText)
        {
            // The engine cannot keep the value as text: refused, never cut short.
            EXPECT_FALSE(quoted);
            EXPECT_FALSE(insert.execute());
            Statement bytes(db.get(), "insert into kt_values (id, t, b) values (?, '', #)");
            bytes << id << c.value;
            ASSERT_TRUE(bytes.execute()) << bytes.text();
            Statement select(db.get(), "select b from kt_values where id = ?");
            select << id;
            Rows rows(select);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ((*rows.begin())["b"].str(), c.value);
            continue;
        }
        ASSERT_TRUE(quoted);
        ASSERT_TRUE(insert.execute()) << insert.text();
        Statement select(db.get(), "select t, b from kt_values where id = ?");
        select << id;
        Rows rows(select);
        ASSERT_EQ(rows.size(), 1u);
        auto row = *rows.begin();
        EXPECT_EQ(row["t"].str(), c.value);
        EXPECT_EQ(row["b"].str(), c.value);

        // The quoted value also matches itself in a condition.
        Statement match(db.get(), "select id from kt_values where t = ?");
        match << c.value;
        Rows found(match);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(static_cast<int>((*found.begin())["id"]), id);
    }
    // Each case leaves exactly one row, so the count equals the last id. A refused statement that
    // ran after all, or a value that added or removed rows, would show here.
    EXPECT_EQ(one("select count(*) from kt_values"), std::to_string(id)) << "the table is still there";
}

// Plain integers are held to the 32-bit range on every engine, even where the column could take
// more. Both ends of the range are accepted, and the first value beyond either end marks the
// statement as failed.
TEST_P(EngineTest, NumbersOutsideThe32BitRangeAreNotFilled)
{
    exec("create table kt_numbers (n integer)");
    struct Case
    {
        const char *what;
        // Wrapped in a function so that each value keeps its C++ type; the overload of "<<" that
        // the type selects is what the case tests.
        std::function<void(Statement &)> fill;
        const char *stored; // null: the statement fails without running
    };
    const Case cases[] = {
        {"int minimum", [](Statement &s) { s << INT_MIN; }, "-2147483648"},
        {"int maximum", [](Statement &s) { s << INT_MAX; }, "2147483647"},
        {"long inside", [](Statement &s) { s << -2147483648L; }, "-2147483648"},
        {"long above", [](Statement &s) { s << 2147483648L; }, nullptr},
        {"long below", [](Statement &s) { s << -2147483649L; }, nullptr},
        {"unsigned long inside", [](Statement &s) { s << 2147483647UL; }, "2147483647"},
        {"unsigned long above", [](Statement &s) { s << 2147483648UL; }, nullptr},
        {"unsigned long huge", [](Statement &s) { s << ULONG_MAX; }, nullptr},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Emptied for every case, so the count is exactly 1 after an accepted value and 0 after a
        // refused one.
        exec("delete from kt_numbers");
        Statement insert(db.get(), "insert into kt_numbers (n) values (?)");
        c.fill(insert);
        EXPECT_EQ(insert.execute(), c.stored != nullptr);
        EXPECT_EQ(one("select count(*) from kt_numbers"), c.stored ? "1" : "0");
        if (c.stored)
        {
            EXPECT_EQ(one("select n from kt_numbers"), c.stored);
        }
        else
        {
            // The same failed statement is reported in two ways: execute() returns false, while
            // building Rows from it throws.
            EXPECT_THROW(Rows{insert}, std::runtime_error);
        }
    }
    // A negative number after a minus sign must not open a comment.
    Statement minus(db.get(), "select 10 -?");
    minus << -5;
    Rows rows(minus);
    EXPECT_EQ(static_cast<long>((*rows.begin())[0]), 15);
}

// Moves a column from 32 to 64 bits in a table that already has a row, then stores values that the
// old column could not hold.
TEST_P(EngineTest, BigIntegersHoldTimesPast2038)
{
    // Builds the same table with either width of "expire", so that check() and fix() see no other
    // difference between the two declarations.
    auto declare = [](bool wide)
    {
        Table table("kt_numbers");
        table.addInteger("id", 0);
        if (wide)
            table.addBigInteger("expire", 0);
        else
            table.addInteger("expire", 0);
        table.addUniqueKey("kt_numbers_id", "id");
        table.setAutoIncrement("id");
        return table;
    };
    // Serves as the expected value below: the narrow table already passes as the wide one on
    // SQLite, and must not do so on the servers.
    bool sqlite = std::string(GetParam().name) == "sqlite";

    // An old table with a 32-bit column and a row in it.
    ASSERT_TRUE(db->create(declare(false)));
    // The id is left out, so the counter gives this row id 1. The later query for id 1 and the
    // deletes of "id > 1" rest on that.
    exec("insert into kt_numbers (expire) values (2147483647)");
    EXPECT_EQ(db->check(declare(true)), sqlite) << "the servers tell int from bigint; SQLite has one integer";
    EXPECT_TRUE(db->check(declare(false)));
    Statement past(db.get(), "insert into kt_numbers (expire) values (?)");
    // The wrapper lifts the 32-bit check on plain integers. With a bare long the statement would
    // fail before the engine was asked, and the column's own refusal would go untested.
    past << Norvander::Sql::BigInteger(4102444800);
    EXPECT_EQ(past.execute(), sqlite) << "a 32-bit column refuses 2100-01-01";

    auto fixed = db->fix(declare(true), true);
    ASSERT_TRUE(fixed) << fixed.error();
    EXPECT_TRUE(db->check(declare(true)));
    EXPECT_EQ(one("select expire from kt_numbers where id = 1"), "2147483647") << "the row stays";

    // The two ends of the 64-bit range catch a detour through a narrower type or a floating-point
    // number, which cannot hold INT64_MAX exactly.
    const int64_t values[] = {4102444800, INT64_MAX, INT64_MIN, -1};
    for (auto value : values)
    {
        SCOPED_TRACE(value);
        // Row 1 stays, since it shows that the conversion kept its data. The rows of earlier
        // values go, so the select finds one row.
        exec("delete from kt_numbers where id > 1");
        Statement insert(db.get(), "insert into kt_numbers (expire) values (?)");
        insert << Norvander::Sql::BigInteger(value);
        ASSERT_TRUE(insert.execute());
        Statement select(db.get(), "select expire from kt_numbers where expire = ? and id > 1");
        select << Norvander::Sql::BigInteger(value);
        Rows rows(select);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ((*rows.begin())[0].str(), std::to_string(value));
        EXPECT_EQ(static_cast<long>((*rows.begin())[0]), value);
    }
    // Naming only the id leaves "expire" to its default, which shows that the conversion carried
    // the default over to the new column type.
    Statement defaulted(db.get(), "insert into kt_numbers (id) values (?)");
    defaulted << 100;
    ASSERT_TRUE(defaulted.execute());
    EXPECT_EQ(one("select expire from kt_numbers where id = 100"), "0") << "the declared default";
}

// A statement runs only when its placeholders were filled exactly and no value was refused. The
// count in between proves that the rejected inserts did not reach the table.
TEST_P(EngineTest, PlaceholdersLeftOrRefusedStopTheStatement)
{
    exec("create table kt_values (id integer, t text, b text)");
    auto count = [this] { return one("select count(*) from kt_values"); };

    Statement unfilled(db.get(), "insert into kt_values (id, t) values (?, ?)");
    unfilled << 1;
    EXPECT_FALSE(unfilled.valid());
    EXPECT_FALSE(unfilled.execute());
    // The exact message matters: it comes from the check of the statement itself, whereas an
    // engine given the unfilled text would answer with its own syntax error.
    try
    {
        Rows rows(unfilled);
        ADD_FAILURE() << "ran";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "invalid query");
    }

    // The text is complete after the first value, yet the surplus one spoils the whole statement.
    // The mismatch is treated as an error and the extra value is not just dropped.
    Statement overfilled(db.get(), "insert into kt_values (id) values (?)");
    EXPECT_TRUE(overfilled.fillnext("1"));
    EXPECT_FALSE(overfilled.fillnext("2"));
    EXPECT_TRUE(overfilled.failed());
    EXPECT_FALSE(overfilled.execute());
    EXPECT_EQ(count(), "0");

    Statement afterFailure(db.get(), "insert into kt_values (id, t) values (?, ?)");
    afterFailure << 2147483648L;
    EXPECT_FALSE(afterFailure.fillnext("later")) << "a failed statement takes no more values";
    EXPECT_FALSE(afterFailure.execute());

    // The raw placeholders take only identifiers and texts written in the program.
    struct Raw
    {
        const char *what;
        std::function<bool(Statement &)> fill;
        bool filled;
    };
    // The raw placeholder "!" puts its text into the statement without quotes. A run-time string
    // must therefore look like a plain identifier, so quotes, spaces, semicolons and the empty
    // text are refused. A Constant states that the program itself wrote the text.
    const Raw raw[] = {
        {"identifier", [](Statement &s) { return s.fillnext(std::string("kt_values")); }, true},
        {"constant", [](Statement &s) { return s.fillnext(Constant("kt_values")); }, true},
        {"text that is no identifier", [](Statement &s) { return s.fillnext(std::string("kt_values; drop table x")); },
         false},
        {"quoted identifier", [](Statement &s) { return s.fillnext(std::string("\"kt_values\"")); }, false},
        {"empty", [](Statement &s) { return s.fillnext(std::string()); }, false},
    };
    for (const auto &c : raw)
    {
        SCOPED_TRACE(c.what);
        Statement statement(db.get(), "insert into ! (id) values (?)");
        EXPECT_EQ(c.fill(statement), c.filled);
        // Filled in the refused cases too: a later good value must not bring a failed statement
        // back to life.
        statement << 7;
        EXPECT_EQ(statement.execute(), c.filled);
    }
    // Of the five cases the first two ran, and each added a row with id 7. The table has no unique
    // key, so both are counted.
    EXPECT_EQ(count(), "2");

    // "&" reads only files the program names itself.
    Statement file(db.get(), "insert into kt_values (id, t) values (8, &)");
    // The same path is refused as a run-time string and accepted as a Constant below, so it is the
    // type that decides and not whether the file exists.
    EXPECT_FALSE(file.fillnext(std::string(KESTROM_SOURCE_DIR "/tests/sql/quoted.txt")));
    Statement constant(db.get(), "insert into kt_values (id, t) values (9, &)");
    ASSERT_TRUE(constant.fillnext(Constant(KESTROM_SOURCE_DIR "/tests/sql/quoted.txt")));
    ASSERT_TRUE(constant.execute());
    EXPECT_THAT(one("select t from kt_values where id = 9"), ::testing::StartsWith("the contents of a file"));
    Statement missing(db.get(), "insert into kt_values (id, t) values (10, &)");
    // An unreadable file is noticed while filling, before anything is sent to the engine.
    EXPECT_FALSE(missing.fillnext(Constant(KESTROM_SOURCE_DIR "/tests/sql/no-such-file")));
}

// Walks through a result while the same connection changes the table under it. The open result
// must keep its order and old values, and the statements in between must see their own changes at
// once.
TEST_P(EngineTest, RowsStayReadableWhileOtherStatementsRun)
{
    exec("create table kt_rows (id integer, n integer)");
    for (int i = 1; i <= 50; ++i)
    {
        Statement insert(db.get(), "insert into kt_rows (id, n) values (?, ?)");
        insert << i << i * 10;
        ASSERT_TRUE(insert.execute());
    }
    Rows rows(db.get(), "select id, n from kt_rows order by id");
    int expected = 0;
    for (auto row : rows)
    {
        ++expected;
        ASSERT_EQ(static_cast<int>(row["id"]), expected);
        EXPECT_EQ(static_cast<int>(row["n"]), expected * 10);
        // A second statement and a second result on the same connection, mid-iteration.
        Statement update(db.get(), "update kt_rows set n = ? where id = ?");
        update << -expected << expected;
        ASSERT_TRUE(update.execute());
        Rows inner(db.get(), "select count(*) from kt_rows where n < 0");
        // Every pass turns one more row negative, so the number of negative rows equals the number
        // of passes so far.
        EXPECT_EQ(static_cast<int>((*inner.begin())[0]), expected);
    }
    EXPECT_EQ(expected, 50);
    Rows null(db.get(), "select null as a, 'x' as b");
    auto row = *null.begin();
    EXPECT_EQ(row["a"].size(), 0u) << "NULL reads as the empty text";
    EXPECT_EQ(static_cast<long>(row["a"]), 0);
    EXPECT_EQ(row["b"].str(), "x");
    // In the end each row holds minus its id, and the sum is -(1 + 2 + ... + 50) = -1275. The
    // expression gives the same: -25500 / 2 / 10.
    EXPECT_EQ(one("select sum(n) from kt_rows"), std::to_string(-10 * 50 * 51 / 2 / 10));
}

TEST_P(EngineTest, ConnectionsOnOtherThreads)
{
    exec("create table kt_rows (id integer, n integer)");
    std::vector<std::thread> threads;
    threads.reserve(3);
    // The threads only count their successes, and the expectations run on the main thread after
    // the joins. The counter is atomic because three threads raise it.
    std::atomic<int> inserted{0};
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Each thread opens, uses and closes its own connection, as the loader,
                // saver and console threads do.
                Connection own{Dsn(_address)};
                for (int i = 0; i < 5; ++i)
                {
                    Statement insert(&own, "insert into kt_rows (id, n) values (?, ?)");
                    insert << t << i;
                    if (insert.execute()) ++inserted;
                }
            });
    // The threads hold references to locals of this test, so they must be joined before it
    // returns. A std::thread destroyed while still joinable would end the whole process.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(inserted, 15);
    EXPECT_EQ(one("select count(*) from kt_rows"), "15");
}

TEST_P(EngineTest, NullIsNotTheEmptyText)
{
    // Both read as the empty text; only NULL has no data at all.
    exec(std::string("create table kt_values (id integer, t text, b ") + GetParam().bytesType + ")");
    exec("insert into kt_values (id, t, b) values (1, null, null)");
    Statement empty(db.get(), "insert into kt_values (id, t, b) values (2, ?, #)");
    empty << std::string() << std::string();
    ASSERT_TRUE(empty.execute()) << empty.text();
    // The two literals serve as controls in every row: "n" is NULL and "e" is empty, whatever the
    // table holds. Ordering by id puts the row of NULLs first and the row of empty values second.
    Rows rows(db.get(), "select t, b, null as n, '' as e from kt_values order by id");
    ASSERT_EQ(rows.size(), 2u);
    auto row = rows.begin();
    for (const char *column : {"t", "b", "n"})
    {
        SCOPED_TRACE(column);
        EXPECT_EQ((*row)[column].data(), nullptr) << "NULL";
        EXPECT_EQ((*row)[column].size(), 0u);
    }
    EXPECT_NE((*row)["e"].data(), nullptr) << "the literal ''";
    ++row;
    for (const char *column : {"t", "b", "e"})
    {
        SCOPED_TRACE(column);
        // The size is 0 for NULL and for the empty text alike, so the data pointer is the only
        // thing that tells them apart. An engine's null pointer for an empty value must not be
        // passed on as it is.
        EXPECT_NE((*row)[column].data(), nullptr) << "empty, not NULL";
        EXPECT_EQ((*row)[column].size(), 0u);
    }
    EXPECT_EQ((*row)["n"].data(), nullptr);
}

TEST_P(EngineTest, FailuresCarryTheEngineText)
{
    EXPECT_THROW(Rows(db.get(), "select * from kt_no_such_table"), std::runtime_error);
    try
    {
        Rows rows(db.get(), "selec 1");
        ADD_FAILURE();
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("syntax")) << error.what();
    }
    // execute() turns the error into false, while Rows throws for the same text. Callers who need
    // the engine's message have to use Rows.
    EXPECT_FALSE(Statement(db.get(), "selec 1").execute()) << "swallowed";
    EXPECT_TRUE(db->characterSet("utf-8"));

    // SQLite ends here, as it has no login that could be refused.
    if (_password.empty()) return;
    // A refused login names the user, never the password.
    auto wrong = _address;
    // Changes only the password, so host, user and database stay valid and the server itself has
    // to refuse the login. Its message is then searched for both passwords, the wrong one and the
    // right one.
    wrong.replace(wrong.find(_password), _password.size(), "Wr0ngPassw0rd");
    try
    {
        Connection refused{Dsn(wrong)};
        ADD_FAILURE() << "connected";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_THAT(error.what(), ::testing::Not(::testing::HasSubstr("Wr0ngPassw0rd")));
        EXPECT_THAT(error.what(), ::testing::Not(::testing::HasSubstr(_password)));
        EXPECT_THAT(error.what(), ::testing::HasSubstr("kestrom"));
    }
}

// The declaration the schema tests start from, and the one they move to.
Table pools(int version)
{
    // From version 1 to 2 "name" grows from 50 to 120, "old" goes, "pool_id" and "note" come, and
    // the unique key on the name takes in "pool_id". One repair thus has to change, drop and add
    // at once.
    Table table("kt_pools");
    table.addInteger("id", 0);
    table.addVarchar("name", version == 1 ? 50 : 120);
    if (version == 1) table.addInteger("old", 7);
    if (version == 2) table.addInteger("pool_id", -1);
    if (version == 2) table.addText("note");
    table.addText("description");
    table.addUniqueKey("kt_pools_id", "id");
    if (version == 1)
        table.addUniqueKey("kt_pools_name", "name");
    else
        table.addUniqueKey("kt_pools_name", "name", "pool_id");
    // MySQL accepts an automatic counter only on a column that is part of a key, hence the unique
    // key on "id" above.
    table.setAutoIncrement("id");
    return table;
}

TEST_P(EngineTest, SchemaCheckCreateAlterFixKeepsRows)
{
    auto v1 = pools(1), v2 = pools(2);
    EXPECT_FALSE(db->check(v1)) << "missing";
    // The second create() runs only if the first one failed, because GoogleTest evaluates the
    // streamed message on failure alone. It is there to fetch the error text.
    ASSERT_TRUE(db->create(v1)) << db->create(v1).error();
    EXPECT_TRUE(db->check(v1));
    EXPECT_FALSE(db->create(v1)) << "exists already";
    EXPECT_TRUE(db->fix(v1, true)) << "nothing to change";

    for (const char *name : {"first", "second"})
    {
        Statement insert(db.get(), "insert into kt_pools (name, description) values (?, ?)");
        insert << name << std::string("about ") + name;
        ASSERT_TRUE(insert.execute());
        // The counter starts at 1 in a new table. These two ids are needed again below, where the
        // repaired table must go on with 3.
        EXPECT_EQ(db->lastInsertID(), name[0] == 'f' ? 1u : 2u);
    }
    EXPECT_EQ(one("select old from kt_pools where id = 1"), "7") << "declared default";

    // Someone alters the live table behind the declaration's back.
    exec("alter table kt_pools add column stray integer");
    EXPECT_FALSE(db->check(v1));
    ASSERT_TRUE(db->fix(v1, true));
    EXPECT_TRUE(db->check(v1)) << "the stray column is gone";

    // The declaration moves on: a column changes, one goes, two come, a key widens.
    EXPECT_FALSE(db->check(v2));
    // The flag allows columns to be changed and dropped on SQLite as well; the test of adding
    // columns further down passes false.
    auto fixed = db->fix(v2, true);
    ASSERT_TRUE(fixed) << fixed.error();
    EXPECT_TRUE(db->check(v2));
    EXPECT_TRUE(db->fix(v2, true));

    Rows rows(db.get(), "select id, name, description, pool_id, note from kt_pools order by id");
    ASSERT_EQ(rows.size(), 2u);
    auto row = *rows.begin();
    EXPECT_EQ(static_cast<int>(row["id"]), 1);
    EXPECT_EQ(row["name"].str(), "first");
    EXPECT_EQ(row["description"].str(), "about first");
    EXPECT_EQ(static_cast<long>(row["pool_id"]), -1) << "a new column takes its default";
    EXPECT_EQ(row["note"].str(), "");
    EXPECT_EQ(row.index("old"), -1);

    // The widened varchar and the new key are in force; the counter goes on.
    // Long texts have no default on MySQL, so an insert names them.
    Statement insert(db.get(), "insert into kt_pools (name, description, note) values (?, '', '')");
    // 100 characters lie between the old limit of 50 and the new one of 120, so the insert works
    // on the servers only if the column really grew.
    insert << std::string(100, 'x');
    ASSERT_TRUE(insert.execute());
    EXPECT_EQ(db->lastInsertID(), 3u);
    Statement duplicate(db.get(), "insert into kt_pools (name, pool_id) values ('first', -1)");
    EXPECT_FALSE(duplicate.execute()) << "unique (name, pool_id)";

    ASSERT_TRUE(db->drop(v2));
    EXPECT_FALSE(db->check(v2));
    EXPECT_TRUE(db->drop(v2)) << "dropping a missing table is no error";

    // Names that only hold as quoted identifiers are dropped as they were created.
    for (const char *name : {"Kt_Mixed", "kt order"})
    {
        // PostgreSQL folds an unquoted Kt_Mixed to kt_mixed, and a name with a space cannot be
        // written without quotes at all. Since drop() also succeeds for a missing table, only the
        // check afterwards proves that the right one went.
        SCOPED_TRACE(name);
        Table table(name);
        table.addInteger("id", 0);
        ASSERT_TRUE(db->create(table));
        ASSERT_TRUE(db->check(table));
        EXPECT_TRUE(db->drop(table));
        EXPECT_FALSE(db->check(table)) << "still there";
    }
}

// Declared columns do not allow NULL, so old NULLs must be replaced before or while the column
// changes, or the engine would refuse the new table. The text becomes empty and the number takes
// its declared default.
TEST_P(EngineTest, RepairFillsNullsOfColumnsThatBecomeNotNull)
{
    // A table from an older schema, whose columns allowed NULL.
    exec("create table kt_pools (name varchar(20), n integer)");
    exec("insert into kt_pools (name, n) values (null, null)");
    exec("insert into kt_pools (name, n) values ('kept', 5)");
    Table declared("kt_pools");
    declared.addVarchar("name", 20);
    declared.addInteger("n", 3);
    auto result = db->fix(declared, true);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(db->check(declared));
    // The order depends on the repaired values: the filled-in 3 comes before the kept 5.
    Rows rows(db.get(), "select name, n from kt_pools order by n");
    ASSERT_EQ(rows.size(), 2u);
    auto row = rows.begin();
    EXPECT_NE((*row)["name"].data(), nullptr);
    EXPECT_EQ((*row)["name"].str(), "");
    EXPECT_EQ(static_cast<int>((*row)["n"]), 3) << "the declared default";
    ++row;
    EXPECT_EQ((*row)["name"].str(), "kept");
    EXPECT_EQ(static_cast<int>((*row)["n"]), 5);
}

TEST_P(EngineTest, FailedRepairLeavesTheTableAsItWas)
{
    // Two rows share a name, so the unique key of the target cannot be built.
    Table before("kt_pools");
    before.addInteger("id", 0);
    before.addVarchar("name", 50);
    before.addInteger("old", 7);
    before.addUniqueKey("kt_pools_id", "id");
    before.setAutoIncrement("id");
    ASSERT_TRUE(db->create(before));
    exec("insert into kt_pools (name, old) values ('same', 1)");
    exec("insert into kt_pools (name, old) values ('same', 2)");

    // The target both drops "old" and adds a unique key that the two equal names violate. If the
    // column went first and the key failed afterwards, its values would be lost.
    Table after("kt_pools");
    after.addInteger("id", 0);
    after.addVarchar("name", 50);
    after.addUniqueKey("kt_pools_id", "id");
    after.addUniqueKey("kt_pools_name", "name");
    after.setAutoIncrement("id");
    auto result = db->fix(after, true);
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
    // MariaDB commits schema statements as they run, so a rollback cannot undo a finished one
    // there. The old declaration must still match on all engines.
    EXPECT_TRUE(db->check(before)) << "no half-done change";
    EXPECT_EQ(one("select sum(old) from kt_pools"), "3") << "the column to drop kept its values";
}

TEST_P(EngineTest, ShorterColumnsNeverCutValues)
{
    auto declare = [](int length)
    {
        Table table("kt_pools");
        table.addVarchar("name", length);
        return table;
    };
    // The text has 15 characters: it fits the 20 declared here, is too long for the 10 tried next,
    // and fits again into 40.
    ASSERT_TRUE(db->create(declare(20)));
    exec("insert into kt_pools (name) values ('fifteen letters')");
    auto result = db->fix(declare(10), true);
    // The servers refuse; SQLite keeps texts of any length anyway.
    EXPECT_EQ(result.success(), std::string(GetParam().name) == "sqlite") << result.error();
    EXPECT_EQ(one("select name from kt_pools"), "fifteen letters");
    ASSERT_TRUE(db->fix(declare(40), true)) << "growing is fine";
    EXPECT_EQ(one("select name from kt_pools"), "fifteen letters");

    // A number that turns into a text too short for it.
    ASSERT_TRUE(db->drop(declare(40)));
    // The number has six digits, so as a text it needs six characters: 3 are too few and 10 are
    // enough. The servers must refuse the first change and leave the number in place for the
    // second.
    Table number("kt_pools");
    number.addInteger("name", 0);
    ASSERT_TRUE(db->create(number));
    exec("insert into kt_pools (name) values (123456)");
    result = db->fix(declare(3), true);
    EXPECT_EQ(result.success(), std::string(GetParam().name) == "sqlite") << result.error();
    EXPECT_EQ(one("select name from kt_pools"), "123456");
    ASSERT_TRUE(db->fix(declare(10), true)) << "a text long enough takes it";
    EXPECT_EQ(one("select name from kt_pools"), "123456");
}

// Another connection holds a lock, and a read and a write that run into it must both give up with
// a Timeout within set bounds. The lock is then released and the table must work as before.
TEST_P(EngineTest, ALockHeldElsewhereCostsSecondsAndATimeout)
{
    exec("create table kt_locked (id integer)");
    Connection holder{Dsn(_address)};
    const std::string engine = GetParam().name;
    // Each engine needs its own lock that shuts out readers too. SQLite locks the whole file, and
    // PostgreSQL keeps a table lock only inside a transaction, hence the "begin". The lock lasts
    // as long as holder neither releases it nor disconnects.
    if (engine == "sqlite")
        Rows(&holder, std::string("begin exclusive"));
    else if (engine == "postgresql")
    {
        Rows(&holder, std::string("begin"));
        Rows(&holder, std::string("lock table kt_locked in access exclusive mode"));
    }
    else
        Rows(&holder, std::string("lock tables kt_locked write"));
    for (const char *statement : {"select count(*) from kt_locked", "insert into kt_locked (id) values (1)"})
    {
        // A new connection for each statement, because on SQLite the one that timed out cannot be
        // used again. It is opened before the clock starts, so only the statement is timed.
        Connection waiting{Dsn(_address)};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(Rows(&waiting, std::string(statement)), Norvander::Sql::Timeout) << statement;
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // the lock bound, not the engines' own of a minute or a day; a failure limit, no measurement
        EXPECT_GE(took, Norvander::Sql::lockSeconds - 0.5) << statement;
        EXPECT_LT(took, Norvander::Sql::answerSeconds + 4) << statement;
        if (engine == "sqlite")
        {
            EXPECT_FALSE(waiting.reusable()) << "it gave up, and serves nothing more";
        }
    }
    // Must match the way the lock was taken: a rollback ends the transactions of SQLite and
    // PostgreSQL, while MariaDB's table lock needs its own statement.
    Rows(&holder, std::string(engine == "mysql" ? "unlock tables" : "rollback"));
    Connection free{Dsn(_address)};
    Statement insert(&free, "insert into kt_locked (id) values (1)");
    EXPECT_TRUE(insert.execute());
    // One row, not two: the insert that timed out was not carried out later, when the lock was
    // gone.
    EXPECT_EQ(one("select count(*) from kt_locked"), "1");
}

// Runs every test of the suite once per engine and uses the engine's name as the suffix in place
// of an index, as in "QuotedValuesRoundTrip/mysql".
INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, ::testing::ValuesIn(engines),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Connection, UnknownEngine)
{
    try
    {
        // The address itself is well formed and is split without complaint; it is the connection
        // that refuses the engine. Comparing the whole message also shows that the password is not
        // in it.
        Connection connection{Dsn("oracle://u:secret@h/db")};
        ADD_FAILURE();
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "database engine not supported: oracle");
    }
}

TEST(Connection, SqliteWithoutColumnRebuildOnlyAddsColumns)
{
    Connection db{Dsn("sqlite://" + SqlTest::scratch() + "/add-only.sqlite")};
    ASSERT_TRUE(db.drop(pools(1))) << "left by an earlier run in this process";
    ASSERT_TRUE(db.create(pools(1)));
    // Without the flag the repair does only what adding columns can achieve and still reports
    // success, so a true result does not mean that the table matches its declaration.
    auto result = db.fix(pools(2), false);
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(db.check(pools(2))) << "the changed and obsolete columns stay";
    // Reading both columns proves that the new "pool_id" was added and the obsolete "old" was left
    // in place.
    Rows rows(&db, std::string("select pool_id, old from kt_pools"));
    EXPECT_EQ(rows.result().index("pool_id"), 0);
    EXPECT_EQ(rows.result().index("old"), 1);
    ASSERT_TRUE(db.fix(pools(2), true));
    EXPECT_TRUE(db.check(pools(2)));
}

TEST(Connection, QuotingFollowsTheSessionsBackslashMode)
{
    // Each server's other way of reading backslashes in literals; an escape meant for
    // the usual mode would end the literal early there.
    const std::pair<const SqlTest::Server *, const char *> modes[] = {
        {&SqlTest::mariadb(), "set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"},
        {&SqlTest::postgresql(), "set standard_conforming_strings = off"},
    };
    for (const auto &[server, mode] : modes)
    {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(server->error.empty()) << server->error;
        Connection db{Dsn(server->address)};
        auto run = [&db](const std::string &text) { Rows done(&db, text); };
        run("drop table if exists kt_values");
        run("create table kt_values (t text)");
        // Set after connecting, so quoting that relied on the state at the start of the session
        // would use the wrong rule for the insert below.
        run(mode);
        // With backslash escapes the start becomes a\\\' in the literal. A session that takes
        // backslashes literally ends the text at that quote and runs " or 1=1" as SQL. Doubling
        // only the quote fails the other way round: in a\'' the backslash takes the first quote
        // and the second one closes the literal.
        const std::string value = "a\\' or 1=1 -- \\";
        Statement insert(&db, "insert into kt_values (t) values (?)");
        insert << value;
        ASSERT_TRUE(insert.execute()) << insert.text();
        Rows rows(&db, std::string("select t from kt_values"));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ((*rows.begin())["t"].str(), value);
    }
}

TEST(Connection, SqliteSeesSchemaChangesOfOtherConnections)
{
    Dsn file("sqlite://" + SqlTest::scratch() + "/two-connections.sqlite");
    Connection reader(file), writer(file);
    auto write = [&writer](const char *text) { Rows done(&writer, std::string(text)); };
    write("drop table if exists kt_rows");
    write("create table kt_rows (id integer)");
    write("insert into kt_rows (id) values (1)");
    // Makes the reader load the schema while the table still has one column; without this query it
    // would have nothing outdated to recover from.
    EXPECT_EQ(Rows(&reader, std::string("select * from kt_rows")).result().columns(), 1u);
    write("alter table kt_rows add column n integer not null default 5");
    // The reader's compiled schema is stale now; its next statement must not fail.
    Rows rows(&reader, std::string("select * from kt_rows"));
    // Two columns show that the reader prepared its statement against the new schema. The old row
    // reads 5, the default of the added column.
    ASSERT_EQ(rows.result().columns(), 2u);
    EXPECT_EQ(static_cast<int>((*rows.begin())["n"]), 5);
}

TEST(Connection, SqliteWritersWaitForEachOthersLocks)
{
    Dsn file("sqlite://" + SqlTest::scratch() + "/writers.sqlite");
    {
        // The inner block closes this connection before the writers start, so the setup holds no
        // lock on the file they compete for.
        Connection db(file);
        Rows dropped(&db, std::string("drop table if exists kt_writes"));
        Rows made(&db, std::string("create table kt_writes (id integer)"));
    }
    // each commits one row at a time while the others hold the file's lock
    constexpr int writers = 8, rows = 25;
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back(
            [&]
            {
                Connection db(file);
                // The try block sits inside the loop, so one failed insert is counted and the rest
                // still run. An exception that left the thread function would end the process.
                for (int i = 0; i < rows; ++i)
                    try
                    {
                        Rows inserted(&db, std::string("insert into kt_writes (id) values (1)"));
                    }
                    catch (const std::exception &)
                    {
                        ++failures;
                    }
            });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    Connection db(file);
    // 8 writers with 25 rows each make 200. The temporary Rows lives until the end of the whole
    // expression, so the cell still has its result behind it when its text is taken.
    EXPECT_EQ(std::string((*Rows(&db, std::string("select count(*) as n from kt_writes")).begin())["n"].str()),
              std::to_string(writers * rows));
}

TEST(Connection, PrivateMariaDBKeepsItsTemporaryTablesInItsOwnDirectory)
{
    // A starting server deletes every "#sql" file in its temporary directory: in a
    // shared one, those are the live temporary tables of the other test binaries'
    // servers, whose queries then fail or crash the server.
    const auto &server = SqlTest::mariadb();
    ASSERT_TRUE(server.error.empty()) << server.error;
    Connection db{Dsn(server.address)};
    Rows rows(&db, std::string("select @@tmpdir"));
    ASSERT_EQ(rows.size(), 1u);
    // Cuts the last part off the scratch path and keeps the slash, so "/tmp/a/b" gives "/tmp/a/".
    // With the slash kept, a neighbour such as "/tmp/ab" does not pass as a match.
    auto root = SqlTest::scratch().substr(0, SqlTest::scratch().rfind('/') + 1);
    EXPECT_THAT((*rows.begin())[0].str(), ::testing::StartsWith(root));
}

} // namespace

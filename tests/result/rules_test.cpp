#include "connection.h"
#include "result/error.h"
#include "result/failure.h"

#include <gtest/gtest.h>

#include <optional>

using Norvander::JSON::parse;
using Norvander::JSON::Value;
using Result::State;
using Result::Type;

namespace
{
// A stored result: state, type, code and addresses as members.
Result::Base stored(const std::string &members)
{
    return Result::Base(parse(("{" + members + "}").c_str()));
}

// intro_error: nullopt unset, else 0 respect, 1 proceed, 2 failure, 3 fallback.
Capacity::Flags intro(std::optional<short> value)
{
    Capacity::Flags flags;
    if (value) flags.set(Capacity::Flags::INTRO_ERROR, *value);
    return flags;
}

const char *pair = R"("from":"192.0.2.1","to":"192.0.2.2")";
} // namespace

TEST(ResultRules, Individual)
{
    const struct
    {
        const char *members;
        bool expected;
    } cases[] = {
        {R"("state":"connect","result":"accepted")", true},
        {R"("state":"dns","result":"error")", false},
        {R"("state":"bind","result":"error")", false},
        {R"("state":"connect","result":"timeout")", false},
        {R"("state":"handshake","result":"lost")", false},
        {R"("state":"intro","result":"error")", false},
        {R"("state":"ehlo","result":"error")", false},
        {R"("state":"helo","result":"error")", false},
        {R"("state":"starttls","result":"error")", false},
        {R"("state":"rcptto","result":"error")", true},
        {R"("state":"data","result":"lost")", true},
        {R"("state":"nowhere","result":"error")", true},
        {R"("state":"dns","result":"error","individual":"no")", true},
        {R"("state":"rcptto","result":"error","individual":0)", false},
        {R"("state":"rcptto","result":"error","individual":0.5)", false},
        {R"("state":"rcptto","result":"error","individual":null)", false},
        {R"("state":"dns","result":"error","individual":[1])", false},
        {R"("state":"dns","result":"error","individual":1.5)", true},
    };
    for (const auto &row : cases)
        EXPECT_EQ(stored(row.members).individual(), row.expected) << row.members;
}

TEST(ResultRules, Strange)
{
    const struct
    {
        const char *members;
        bool proxy;
        bool expected;
    } cases[] = {
        {R"("state":"data","result":"accepted")", false, false},
        {R"("state":"storage","result":"timeout")", false, false},
        {R"("state":"connect","result":"lost")", false, false},
        {R"("state":"responsive","result":"invalid")", false, false},
        {R"("state":"personalize","result":"invalid")", false, false},
        {R"("state":"data","result":"timeout")", false, true},
        {R"("state":"dns","result":"invalid")", false, true},
        {R"("state":"rcptto","result":"error")", false, false},
        {R"("state":"data","result":"lost")", false, true},
        {R"("state":"intro","result":"lost")", false, true},
        {R"("state":"intro","result":"lost")", true, false},
        {R"("state":"data","result":"lost")", true, true},
        {R"("state":"rset","result":"lost")", false, false},
        {R"("state":"close","result":"lost")", false, false},
        {R"("state":"data","result":"error","strange":"")", false, true},
        {R"("state":"data","result":"timeout","strange":0)", false, false},
        {R"("state":"data","result":"timeout","strange":null)", false, false},
        {R"("state":"rcptto","result":"error","strange":"no")", false, true},
        {R"("state":"data","result":"timeout","strange":0.5)", false, false},
    };
    for (const auto &row : cases)
        EXPECT_EQ(stored(row.members).strange(row.proxy), row.expected) << row.members << " proxy " << row.proxy;
}

TEST(ResultRules, GreylistedAndFatal)
{
    const std::optional<short> unset;
    const struct
    {
        std::string members;
        std::optional<short> introError;
        bool greylisted, fatal;
    } cases[] = {
        {std::string(R"("state":"rcptto","result":"error","code":450,)") + pair, 0, true, false},
        {std::string(R"("state":"rcptto","result":"error","code":450,)") + pair, unset, true, false},
        {std::string(R"("state":"intro","result":"error","code":450,)") + pair, 0, true, false},
        {std::string(R"("state":"intro","result":"error","code":450,)") + pair, unset, false, false},
        {std::string(R"("state":"intro","result":"error","code":450,)") + pair, 1, false, false},
        {std::string(R"("state":"intro","result":"error","code":450,)") + pair, 3, false, false},
        {std::string(R"("state":"intro","result":"error","code":450,)") + pair, 2, false, false},
        {std::string(R"("state":"rcptto","result":"error","code":"451",)") + pair, unset, true, false},
        {std::string(R"("state":"rcptto","result":"error","code":"451 later",)") + pair, unset, true, false},
        {std::string(R"("state":"rcptto","result":"error","code":499.9,)") + pair, unset, true, false},
        {std::string(R"("state":"rcptto","result":"error","code":true,)") + pair, unset, false, true},
        {std::string(R"("state":"rcptto","result":"error","code":"abc",)") + pair, unset, false, true},
        {std::string(R"("state":"rcptto","result":"error","code":399,)") + pair, unset, false, true},
        {std::string(R"("state":"rcptto","result":"error","code":500,)") + pair, unset, false, true},
        {R"("state":"rcptto","result":"error","code":450,"from":"192.0.2.1")", unset, false, false},
        {R"("state":"rcptto","result":"error","code":450,"from":"192.0.2.1","to":null)", unset, false, false},
        {std::string(R"("state":"rcptto","result":"timeout","code":450,)") + pair, unset, false, false},
        {std::string(R"("state":"data","result":"lost",)") + pair, unset, false, false},
        {std::string(R"("state":"rset","result":"lost",)") + pair, unset, false, false},
        {std::string(R"("state":"data","result":"accepted","code":450,)") + pair, unset, false, false},
        {R"("state":"process","result":"invalid")", unset, false, true},
        {R"("state":"storage","result":"timeout")", unset, false, true},
        {R"("state":"personalize","result":"lost")", unset, false, true},
        // A 4xx answer is never final, not even in the states whose other failures are.
        {std::string(R"("state":"bind","result":"error","code":450,)") + pair, 0, true, false},
        {R"("state":"process","result":"error","code":"421")", unset, false, false},
        {R"("state":"bind","result":"error","code":550)", unset, false, true},
        {R"("state":"dns","result":"error")", unset, false, true},
        {R"("state":"dns","result":"invalid")", unset, false, false},
        {R"("state":"connect","result":"error","fatal":"no")", unset, false, true},
        {R"("state":"process","result":"error","fatal":0)", unset, false, false},
        {R"("state":"process","result":"error","fatal":0.5)", unset, false, false},
        {R"("state":"connect","result":"error","fatal":null)", unset, false, false},
        {R"("state":"data","result":"timeout","greylisted":"no")", unset, true, false},
        {std::string(R"("state":"rcptto","result":"error","code":450,"greylisted":0.5,)") + pair, 0, false, false},
        {std::string(R"("state":"rcptto","result":"error","code":450,"greylisted":null,)") + pair, 0, false, false},
        {std::string(R"("state":"rcptto","result":"error","code":450,"greylisted":0,)") + pair, 0, false, false},
        {std::string(R"("state":"rcptto","result":"error","code":450,"fatal":true,)") + pair, 0, true, true},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.members + " intro_error " + (row.introError ? std::to_string(*row.introError) : "unset"));
        auto result = stored(row.members);
        auto flags = intro(row.introError);
        EXPECT_EQ(result.greylisted(flags), row.greylisted);
        EXPECT_EQ(result.fatal(flags), row.fatal);
    }
}

TEST(ResultRules, Fallback)
{
    const std::optional<short> unset;
    const struct
    {
        const char *name;
        State state;
        Type type;
        Value code; // null: no code member
        std::optional<short> introError;
        const char *override;
        Value overrideValue;
        bool expected;
    } cases[] = {
        {"550 stays", State::Connect, Type::Error, Value(550), unset, nullptr, Value(), false},
        {"450 stays", State::Connect, Type::Error, Value(450), 0, nullptr, Value(), false},
        {"250 moves", State::Connect, Type::Error, Value(250), unset, nullptr, Value(), true},
        {"600 moves", State::Connect, Type::Error, Value(600), 3, nullptr, Value(), true},
        {"no code moves", State::Connect, Type::Error, Value(), unset, nullptr, Value(), true},
        {"string 599 stays", State::Intro, Type::Error, Value("599"), unset, nullptr, Value(), false},
        {"double 400.5 stays", State::Intro, Type::Error, Value(400.5), unset, nullptr, Value(), false},
        {"boolean is no code", State::Intro, Type::Error, Value(true), unset, nullptr, Value(), true},
        {"proceed moves even 550", State::Intro, Type::Error, Value(550), 1, nullptr, Value(), true},
        {"failure stays", State::Intro, Type::Error, Value(), 2, nullptr, Value(), false},
        {"individual stays", State::Rcptto, Type::Error, Value(), 1, nullptr, Value(), false},
        {"accepted stays", State::Connect, Type::Accepted, Value(), 1, nullptr, Value(), false},
        {"override no", State::Connect, Type::Error, Value(550), unset, "fallback", Value("no"), true},
        {"override 0", State::Connect, Type::Error, Value(), unset, "fallback", Value(0), false},
        {"override 0.5", State::Connect, Type::Error, Value(), unset, "fallback", Value(0.5), false},
        {"override null", State::Connect, Type::Error, Value(), unset, "fallback", Value(), false},
        {"individual override", State::Connect, Type::Error, Value(), unset, "individual", Value(true), false},
    };
    for (const auto &row : cases)
    {
        SCOPED_TRACE(row.name);
        ResultTest::Connection connection;
        connection.capacity = intro(row.introError);
        const char *text = "failed";
        Result::Failure failure(row.state, row.type, connection, "mx", text, 6);
        if (row.code.type() != fjson_type_null) failure.set("code", row.code);
        if (row.override != nullptr) failure.set(row.override, row.overrideValue);
        EXPECT_EQ(failure.fallback(), row.expected);
    }
}

TEST(ResultRules, RefusedConnection)
{
    ResultTest::Connection connection;
    for (std::optional<short> introError : {std::optional<short>(), std::optional<short>(0), std::optional<short>(1),
                                            std::optional<short>(2), std::optional<short>(3)})
    {
        connection.capacity = intro(introError);
        Result::Failure refused(State::Connect, Result::Internal::ConnectRefused, connection);
        EXPECT_FALSE(refused.individual());
        EXPECT_FALSE(refused.strange(false));
        EXPECT_FALSE(refused.greylisted(refused.flags()));
        EXPECT_TRUE(refused.fatal());
        EXPECT_EQ(refused.fallback(), introError != std::optional<short>(2));
    }
    // A greylisting answer over the connection asks for the same pair next time and is not final.
    connection.capacity = intro(0);
    const char *reply = "4.7.1 Try again later";
    Result::Failure greylisted(State::Rcptto, Type::Error, connection, "mx", 450, reply, strlen(reply));
    EXPECT_TRUE(greylisted.greylisted(greylisted.flags()));
    EXPECT_FALSE(greylisted.fatal());
    Result::Error &error = greylisted;
    EXPECT_FALSE(error.fatal());
}

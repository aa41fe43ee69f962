#include "foundation/json/value.h"
#include "log/jsonwrapper.h"
#include "tessarin/data.h"
#include "tessarin/source.h"
#include "tessarin/template.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class Text : public Tessarin::Source
{
public:
    explicit Text(std::string text) : Source(1), _text(std::move(text)) {}
    const char *name() const override { return "test"; }
    const char *data() const override { return _text.data(); }
    size_t size() const override { return _text.size(); }

private:
    std::string _text;
};

std::string render(const std::string &format, const char *json)
{
    Tessarin::Template compiled{Text(format)};
    Tessarin::Data data;
    data.assignManaged("json", new Log::JsonWrapper(Norvander::JSON::parse(json)));
    return compiled.process(data, compiled.encoding());
}

Log::JsonWrapper wrap(const char *json)
{
    return Log::JsonWrapper(Norvander::JSON::parse(json));
}

TEST(JsonWrapper, RendersMembersAtAnyDepth)
{
    const char *json =
        R"({"message-id":"<a@b>","a":{"b-c":[1,{"d_e":"hidden","x-y":"deep"}]},"n":null,"list":["x","y"],)"
        R"("o":{"k":1},"t":true,"f":2.5})";
    const struct
    {
        const char *what;
        const char *format;
        const char *line;
    } cases[] = {
        {"an underscore reads a hyphen", "{$json.message_id}", "<a@b>"},
        {"nested members and an index", "{$json.a.b_c[1].x_y}", "deep"},
        {"a real underscore cannot be named", "{$json.a.b_c[1].d_e}", "-"},
        {"index then member with its own name", "{$json.a.b_c[0]}", "1"},
        {"null prints a hyphen", "{$json.n}", "-"},
        {"a missing member prints a hyphen", "{$json.nosuch.deeper[3]}", "-"},
        {"an index out of range", "{$json.list[2]}|{$json.list[-1]}", "-|-"},
        {"indexes", "{$json.list[0]}{$json.list[1]}", "xy"},
        {"an index into an object", "{$json.o[0]}", "-"},
        {"an object as spaced JSON", "{$json.o}", R"({ "k": 1 })"},
        {"an array as spaced JSON", "{$json.list}", R"([ "x", "y" ])"},
        {"scalars as JSON text", "{$json.t} {$json.f}", "true 2.5"},
        {"a missing member is false", "{if $json.nosuch}yes{else}no{/if}", "no"},
        {"a member is true", "{if $json.message_id}yes{/if}", "yes"},
    };
    for (const auto &row : cases)
        EXPECT_EQ(render(row.format, json), row.line) << row.what;
}

TEST(JsonWrapper, Conversions)
{
    const struct
    {
        const char *json;
        bool boolean;
        int64_t integer;
        double real;
        size_t count;
    } cases[] = {
        {"true", true, 1, 1.0, 4},
        {"false", false, 0, 0.0, 5},
        {"0", false, 0, 0.0, 1},
        {"-12", true, -12, -12.0, 3},
        {"0.5", false, 0, 0.5, 3},
        {"-2.75", true, -2, -2.75, 5},
        {R"("")", true, 0, 0.0, 0},
        {R"("0")", true, 0, 0.0, 1},
        {R"("false")", true, 0, 0.0, 5},
        {R"("42abc")", true, 42, 42.0, 5},
        {R"("1.5e1")", true, 1, 15.0, 5},
        // Held in 32 bits: 2^32 + 7 reads as 7, 2^31 as the most negative.
        {R"("4294967303")", true, 7, 4294967303.0, 10},
        {R"("2147483648")", true, -2147483648LL, 2147483648.0, 10},
        {"null", false, 0, 0.0, 0},
        {R"({"a":1,"b":2})", false, 0, 0.0, 2},
        {"[1,2,3]", false, 0, 0.0, 3},
        {"[]", false, 0, 0.0, 0},
    };
    for (const auto &row : cases)
    {
        const auto value = wrap(row.json);
        EXPECT_EQ(value.toBoolean(), row.boolean) << row.json;
        EXPECT_EQ(value.toInteger(), row.integer) << row.json;
        EXPECT_DOUBLE_EQ(value.toDouble(), row.real) << row.json;
        EXPECT_EQ(value.memberCount(), row.count) << row.json;
    }
    EXPECT_EQ(wrap("null").toString(), "-");
    EXPECT_EQ(wrap(R"("text")").toString(), "text");
}

} // namespace

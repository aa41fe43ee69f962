#include "responsive/helpers.h"
#include "responsive/template.h"
#include "responsive/variables.h"
#include "tessarin/tessarin.h"

#include <gtest/gtest.h>

#include <string>

using namespace Norvander;
using namespace Norvander::Responsive;
using ResponsiveTest::errorOf;
using ResponsiveTest::parse;

namespace
{

/// The kind of a template value, looking through handles.
std::string kind(const Tessarin::Value *value)
{
    while (auto variant = dynamic_cast<const Tessarin::VariantValue *>(value))
        value = variant->get();
    if (value == nullptr) return "absent";
    if (dynamic_cast<const Tessarin::NullValue *>(value)) return "null";
    if (dynamic_cast<const Tessarin::BoolValue *>(value)) return "bool";
    if (dynamic_cast<const Tessarin::NumericValue *>(value)) return "integer";
    if (dynamic_cast<const Tessarin::DoubleValue *>(value)) return "double";
    if (dynamic_cast<const Tessarin::StringValue *>(value)) return "string";
    if (dynamic_cast<const Tessarin::MapValue *>(value)) return "map";
    if (dynamic_cast<const Tessarin::VectorValue *>(value)) return "list";
    return "other";
}

const Version v28(28);

TEST(Template, QuietAndStrictForms)
{
    Variables data(parse(R"({"x": "y", "zero": 0})"));
    struct Case
    {
        const char *what;
        const char *text;
        const Tessarin::Data *data;
        bool quiet;
        std::string result;
    } cases[] = {
        {"personalised", "a{$x}", &data, false, "ay"},
        {"no data: the text, not compiled", "{if}", nullptr, false, "{if}"},
        {"compile error, quiet: the text", "{if}", &data, true, "{if}"},
        {"compile error, strict", "{if}", &data, false, "Personalization: "},
        {"run-time error, quiet: the text", "a{1/$zero}", &data, true, "a{1/$zero}"},
        {"run-time error, strict", "a{1/$zero}", &data, false, "Personalization: "},
    };
    for (const auto &test : cases)
    {
        Template tpl(v28, JSON::Value(test.text));
        std::string result;
        std::string error = errorOf([&] { result = tpl.process(test.data, test.quiet); });
        if (test.result == "Personalization: ")
            EXPECT_EQ(error.rfind(test.result, 0), 0u) << test.what << ": " << error;
        else
            EXPECT_EQ(result, test.result) << test.what << ": " << error;
    }
    EXPECT_EQ(Template(v28, JSON::Value(42)).text(), "") << "numbers are not turned into text";
    EXPECT_EQ(Template(v28, parse("{}")).text(), "");
}

TEST(Template, QuietFailureCompilesAgain)
{
    Template tpl(v28, JSON::Value("{if}"));
    EXPECT_FALSE(tpl.compile(true));
    EXPECT_FALSE(tpl.compiled());
    EXPECT_FALSE(tpl.compile(true)) << "nothing was stored, so it compiles and fails again";
    std::string error = errorOf([&] { tpl.compile(false); });
    EXPECT_EQ(error.rfind("Personalization: ", 0), 0u) << error;

    Template good(v28, JSON::Value("{$x}"));
    Template copy = good;
    EXPECT_TRUE(good.compile(false));
    EXPECT_EQ(copy.compiled(), good.compiled()) << "copies share the compiled form";
}

TEST(Variables, ConversionTable)
{
    Variables data(parse(R"({"a": "s", "b": 2, "c": 1.5, "d": true, "e": null, "f": {"g": 1},
                             "h": [1, "x", {"i": [2]}]})"));
    struct Case
    {
        const char *name;
        const char *kind;
    } cases[] = {{"a", "string"}, {"b", "integer"}, {"c", "double"}, {"d", "bool"},
                 {"e", "null"},   {"f", "map"},     {"h", "list"}};
    for (const auto &test : cases)
        EXPECT_EQ(kind(data.value(test.name, strlen(test.name))), test.kind) << test.name;
    const auto *list = data.value("h", 1);
    EXPECT_EQ(list->memberCount(), 3u);
    EXPECT_EQ(kind(list->member(size_t(0)).get()), "integer");
    EXPECT_EQ(kind(list->member(size_t(1)).get()), "string");
    EXPECT_EQ(kind(list->member(size_t(2)).get()), "map") << "an object inside a list keeps its structure";
    EXPECT_EQ(kind(list->member(size_t(2)).member("i", 1).get()), "list");

    Template tpl(v28, JSON::Value("{$a}{$b+1}{$f.g}{$h[1]}{$h[2].i[0]}"));
    EXPECT_EQ(tpl.process(&data, false), "s31x2");

    Variables array(parse("[1, 2]"));
    EXPECT_EQ(array.value("0", 1), nullptr) << "an array gives no variables";
}

TEST(Variables, AMemberReplacesABuiltInVariable)
{
    // Personalised copies point "smarty" back at their own state; the variables themselves do not.
    Variables data(parse(R"({"smarty": {"now": 1}})"));
    EXPECT_EQ(Template(v28, JSON::Value("{$smarty.now}")).process(&data, false), "1");
}

} // namespace

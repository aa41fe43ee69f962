/*
 * Checks the nest of tables written around a block's content, and the decisions that go with it:
 * widths, colours, visibility, cached generators and the tracking pixel. A test block is made in a
 * context that fixes nesting and width, prepare() gives its generator, and the generator writes
 * into an empty page whose body is then cut out as text. Several tests compare that text whole, so
 * the order of attributes and of CSS properties is part of what they check.
 */
#include "responsive/pagehelpers.h"
#include "responsive/result.h"
#include "responsive/variables.h"

#include <gtest/gtest.h>

#include <string>

using namespace Norvander;
using namespace Norvander::Responsive;
using ResponsiveTest::parse;
using ResponsiveTest::TestBlock;

namespace
{

// A context with nothing behind it but a nesting flag and a width, so blocks can be laid out
// without a document.
class TestContext : public Context
{
public:
    TestContext(bool nested, int width) : _nested(nested), _width(width) {}
    bool nested() const override { return _nested; }
    int width() const override { return _width; }
    const Version &version() const override { return _version; }

private:
    bool _nested;
    int _width;
    // Default-constructed. A test that needs another version overrides version(), as the layout
    // test does for version 16.
    Version _version;
};

std::shared_ptr<const Context> body()
{
    return std::make_shared<TestContext>(false, 580);
}
// Half the width of the body and marked as nested, which changes the classes of blocks shown on
// mobile devices.
std::shared_ptr<const Context> column()
{
    return std::make_shared<TestContext>(true, 290);
}

/// What the generator writes into an empty page body, through `write`, serialised.
std::string written(const std::function<void(Html::Dom::Element &)> &write)
{
    Html::Dom::Document page = emptyPage();
    {
        HtmlTag html(page);
        BodyTag body(html);
        write(body);
    }
    std::string text = page.html(false);
    // 6 is the length of "<body>". The search relies on a body tag without attributes.
    size_t start = text.find("<body>") + 6;
    return text.substr(start, text.find("</body>") - start);
}

// Makes a fresh block on every call, so no generator cached by an earlier call can influence the
// result. No data is passed, so nothing is personalised.
std::string row(const std::shared_ptr<const Context> &context, const std::string &json, unsigned flags = 0)
{
    auto block = Factory<TestBlock>(context, parse(json));
    auto generator = block->prepare(nullptr, flags);
    return written([&](Html::Dom::Element &parent) { generator->outerrow(parent); });
}

// From the outside in: the row with its margin cell, the wrapper, the twelve columns table, the
// content cell and the expander cell, which conditional comments hide from Outlook. Without
// margins the full 580 reaches the content cell.
TEST(BlockGenerator, RowNest)
{
    // Both margins 0 in the document body, with type markers.
    EXPECT_EQ(row(body(), R"({"text": "hi"})", Flags::typeMarkers),
              "<table class=\"row\" data-type=\"test\"><tr><td width=\"100%\" "
              "style=\"padding-bottom:0px;padding-left:0px;padding-right:0px;padding-top:0px;\">"
              "<table><tr><td class=\"wrapper last\">"
              "<table class=\"twelve columns\" width=\"580\" style=\"width:580px;\"><tr>"
              "<td width=\"580\" style=\"padding-bottom:0px;padding-left:0px;padding-right:0px;padding-top:0px;\">"
              "<p>hi</p></td>"
              "<!--[if !mso]><!-- --><td class=\"expander\"></td><!--<![endif]-->"
              "</tr></table></td></tr></table></td></tr></table>");
}

TEST(BlockGenerator, Layout)
{
    struct Case
    {
        const char *what;
        bool nested;
        const char *json;
        unsigned flags;
        // Fragments that must occur somewhere in the row; their order is not checked.
        std::vector<const char *> present;
        // Fragments that must not occur. For margins of 400 and 400 the width would be 580 - 800 =
        // -220; as an unsigned 32-bit number that is 4294967076, whose first digits are looked for
        // here.
        std::vector<const char *> absent;
    } cases[] = {
        {"margins 20 and 20 leave 540",
         false,
         R"({"margin": {"left": 20, "right": 20, "top": 3}})",
         0,
         {"style=\"width:540px;\"", "<td width=\"540\"", " width=\"540\"",
          "padding-left:20px;padding-right:20px;padding-top:3px;"},
         {"580", "data-type"}},
        {"margins wider than the body give 0",
         false,
         R"({"margin": {"left": 400, "right": 400}})",
         0,
         {"style=\"width:0px;\"", "<td width=\"0\""},
         {"4294967"}},
        {"a column is narrower", true, R"({})", 0, {"style=\"width:290px;\""}, {"580"}},
        {"no data-type without the flag", false, R"({})", Flags::formatted, {}, {"data-type"}},
        {"desktop hides on small screens, on both tables",
         false,
         R"({"visibility": {"device": "desktop"}})",
         0,
         {"<table class=\"row hide-for-small\">", "<table class=\"twelve columns hide-for-small\""},
         {"show-for-small"}},
        {"mobile in the body",
         false,
         R"({"visibility": {"device": "mobile"}})",
         0,
         {"<table class=\"row show-for-small\">", "<table class=\"twelve columns show-for-small\""},
         {"hide-from-gmail"}},
        {"mobile in a column",
         true,
         R"({"visibility": {"device": "mobile"}})",
         0,
         {"<table class=\"row show-for-small hide-from-gmail\">",
          "<table class=\"twelve columns show-for-small hide-from-gmail\""},
         {}},
        {"version 16 margins are paddings of the content cell",
         false,
         R"({"margin": 10})",
         0,
         {"style=\"width:580px;\"",
          "<td width=\"580\" style=\"padding-bottom:10px;padding-left:10px;padding-right:10px;padding-top:10px;\">"},
         {}},
    };
    for (const auto &test : cases)
    {
        auto context = test.nested ? column() : body();
        std::string json = test.json;
        // The case is picked out by its label, so rewording that label would silently run it in
        // the default version.
        if (std::string(test.what).find("version 16") != std::string::npos)
        {
            // A document of version 16 as the blocks' context.
            class Old : public TestContext
            {
            public:
                Old() : TestContext(false, 580) {}
                const Version &version() const override { return _old; }
                // A separate member, since the version in the base class is private.
                Version _old{16};
            };
            context = std::make_shared<Old>();
        }
        std::string html = row(context, json, test.flags);
        for (const char *text : test.present)
            EXPECT_NE(html.find(text), std::string::npos) << test.what << "\n" << html;
        for (const char *text : test.absent)
            EXPECT_EQ(html.find(text), std::string::npos) << test.what << "\n" << html;
    }
}

TEST(BlockGenerator, ContainerOrder)
{
    // Background, then padding, then the container's css (which may override both), then its attributes.
    std::string html = row(body(), R"({"backgroundColor": "#111", "padding": 5, "text": "c",
        "container": {"css": {"padding-left": "7px", "background-color": "#222", "color": null},
                      "attributes": {"bgcolor": "#333", "id": null}}})");
    // The padding of 5 applies to four sides until the css sets the left one to 7px; #222 likewise
    // replaces #111. The null colour in the css writes no property.
    EXPECT_NE(html.find("<td width=\"580\" bgcolor=\"#333\" style=\"background-color:#222;padding-bottom:5px;"
                        "padding-left:7px;padding-right:5px;padding-top:5px;\"><p>c</p>"),
              std::string::npos)
        << html;
    // A null attribute is left out, not written empty.
    EXPECT_EQ(html.find("id="), std::string::npos) << html;

    struct Case
    {
        const char *what;
        const char *json;
        // nullptr means that no colour is expected at all.
        const char *colour;
    } colours[] = {
        {"background wins over backgroundColor", R"({"background": {"color": "#fff"}, "backgroundColor": "#000"})",
         "#fff"},
        {"background-color alone", R"({"background-color": "#000"})", "#000"},
        {"a null colour falls back", R"({"background": {"color": null}, "backgroundColor": "#0f0"})", "#0f0"},
        {"a null backgroundColor hides background-color", R"({"backgroundColor": null, "background-color": "#00f"})",
         nullptr},
        {"a number as its JSON text", R"({"background": {"color": 12}})", "12"},
        {"none", R"({})", nullptr},
    };
    for (const auto &test : colours)
    {
        auto colour = Background(parse(test.json)).color();
        EXPECT_EQ(colour.has_value(), test.colour != nullptr) << test.what;
        // Both sides are checked first, because an empty optional must not be dereferenced and a
        // null pointer can't be compared as text.
        if (colour && test.colour != nullptr)
        {
            EXPECT_EQ(*colour, test.colour) << test.what;
        }
    }
}

// cell() writes the nest for a block inside a column: no row, wrapper or expander, the margin on
// the outer cell, and the width passed in on the inner one, together with the device class. The
// block has no text and shows "x".
TEST(BlockGenerator, Cell)
{
    auto block = Factory<TestBlock>(column(), parse(R"({"margin": 2, "visibility": {"device": "desktop"}})"));
    auto generator = block->prepare(nullptr, 0);
    EXPECT_EQ(written([&](Html::Dom::Element &parent) { generator->cell(parent, 290); }),
              "<table width=\"100%\"><tr>"
              "<td style=\"padding-bottom:2px;padding-left:2px;padding-right:2px;padding-top:2px;\">"
              "<table width=\"100%\"><tr><td width=\"290\" class=\"hide-for-small\" "
              "style=\"padding-bottom:0px;padding-left:0px;padding-right:0px;padding-top:0px;\"><p>x</p></td></tr>"
              "</table></td></tr></table>");
}

TEST(BlockGenerator, Enabled)
{
    Variables gold(parse(R"({"level": "gold"})"));
    // A member without surrounding braces, so that a case can use it alone or after another
    // member.
    const char *condition =
        R"("conditions": {"statements": [{"field": "{$level}", "operator": "==", "value": "gold"}]})";
    struct Case
    {
        const char *what;
        std::string visibility;
        unsigned flags;
        // Whether the block is personalised with the gold level before it is asked.
        bool personalised;
        bool enabled;
    } cases[] = {
        {"no rules", "{}", 0, false, true},
        {"no rules, web version", "{}", Flags::webVersion, false, true},
        {"mail only in mail", R"({"client": "mailonly"})", 0, false, true},
        {"mail only leaves the web version", R"({"client": "mailonly"})", Flags::webVersion, false, false},
        {"web only leaves mail", R"({"render": "webonly"})", 0, false, false},
        {"web only in the web version", R"({"output": "webonly"})", Flags::webVersion, false, true},
        {"a condition without data fails", std::string("{") + condition + "}", 0, false, false},
        {"a condition that holds", std::string("{") + condition + "}", 0, true, true},
        {"a condition that holds, but mail only in the web version",
         std::string(R"({"client": "mailonly", )") + condition + "}", Flags::webVersion, true, false},
    };
    for (const auto &test : cases)
    {
        auto block = Factory<TestBlock>(body(), parse(R"({"visibility": )" + test.visibility + "}"));
        if (test.personalised) block = block->personalize(&gold);
        // The generator is prepared with flags 0 while enabled() gets the flags of the case, so
        // the answer must follow the argument and not the flags kept in the generator.
        EXPECT_EQ(block->prepare(nullptr, 0)->enabled(test.flags), test.enabled) << test.what;
    }
    // The base class has no visibility rules and is enabled even in the web version.
    EXPECT_TRUE(Generator().enabled(Flags::webVersion));
}

TEST(BlockGenerator, CachedWithItsFirstFlags)
{
    auto block = Factory<TestBlock>(body(), parse(R"({})"));
    auto first = block->prepare(nullptr, 0);
    // Other flags on a second call do not lead to a new generator; the one made with flags 0 comes
    // back.
    auto second = block->prepare(nullptr, Flags::webVersion | Flags::typeMarkers);
    EXPECT_EQ(first, second);
    EXPECT_EQ(dynamic_cast<const BlockGenerator &>(*second).flags(), 0u);
    EXPECT_EQ(row(body(), "{}", 0).find("data-type"), std::string::npos);
    // A personalised copy starts without one.
    auto copy = block->personalize(nullptr);
    auto third = copy->prepare(nullptr, Flags::typeMarkers);
    // The first generator is still held here, so its address can't have been reused and different
    // pointers mean different objects.
    EXPECT_NE(third, first);
    EXPECT_EQ(dynamic_cast<const BlockGenerator &>(*third).flags(), unsigned(Flags::typeMarkers));
}

TEST(BlockGenerator, TrackingPixel)
{
    struct Case
    {
        const char *what;
        const char *json;
        // An empty text means that nothing may be written into the body.
        const char *html;
    } cases[] = {
        {"a pixel", R"({"pixel": "https://t.example/p.gif"})",
         "<img src=\"https://t.example/p.gif\" width=\"1\" height=\"1\" alt=\"\">"},
        {"no pixel", R"({"force": true})", ""},
        {"a null pixel", R"({"pixel": null})", ""},
        {"not an object", R"([1])", ""},
    };
    for (const auto &test : cases)
        EXPECT_EQ(written([&](Html::Dom::Element &body) { Tracking(parse(test.json)).store(body); }), test.html)
            << test.what;
    // How JSON values read as a yes or no: non-zero numbers count as true, and 0.5 is not cut to 0
    // first. A non-empty text is true whatever it says, even "no". Null, objects, arrays and an
    // absent member are false.
    struct Force
    {
        const char *json;
        bool forced;
    } forces[] = {{R"({"force": true})", true},   {R"({"force": "no"})", true},
                  {R"({"force": 2})", true},      {R"({"force": 0.5})", true},
                  {R"({"force": false})", false}, {R"({"force": 0})", false},
                  {R"({"force": null})", false},  {R"({"force": {}})", false},
                  {R"({"force": []})", false},    {R"({})", false}};
    for (const auto &test : forces)
        EXPECT_EQ(Tracking(parse(test.json)).forced(), test.forced) << test.json;
}

} // namespace

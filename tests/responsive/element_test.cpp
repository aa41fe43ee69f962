/*
 * Builds blocks from small JSON texts and checks which type the factory picks, how visibility,
 * margins and paddings are read, and how lists are copied, expanded and counted. The larger tests
 * walk a table of cases and attach the row's name to the expectations, so a failure names its row.
 * Nesting, width and version reach a block through its context, which decides for instance whether
 * columns are allowed. Local element classes take over where a test must control when an element
 * disappears, when it calls back or what its columns hold. Their deferred callback sits in a
 * static field and must be taken out before the next deferred expansion.
 */
#include "responsive/elements.h"
#include "responsive/helpers.h"
#include "responsive/modifier.h"
#include "responsive/pagehelpers.h"
#include "tessarin/data.h"

#include <gtest/gtest.h>

#include <string>

using namespace Norvander;
using namespace Norvander::Responsive;
using ResponsiveTest::errorOf;
using ResponsiveTest::parse;

namespace
{

// The nested flag also picks the width, 290 in a column and 580 at the top, so a test sets both
// with one argument.
class TestContext : public Context
{
public:
    TestContext(bool nested, int64_t version) : _nested(nested), _version(version) {}
    bool nested() const override { return _nested; }
    int width() const override { return _nested ? 290 : 580; }
    const Version &version() const override { return _version; }

private:
    bool _nested;
    Version _version;
};

// The defaults give a top-level context of version 28, which most cases use. A new object is made
// on every call, so elements that are to share a context need one result that is kept and passed
// on.
std::shared_ptr<const Context> context(bool nested = false, int64_t version = 28)
{
    return std::make_shared<TestContext>(nested, version);
}

// The word in the JSON and the type the element reports are listed apart because they differ in
// places. Each row then goes through creation, the check for shared JSON, prepare and personalize.
TEST(Element, Factory)
{
    struct Case
    {
        const char *what;
        const char *json;
        // Handed to the context. The same text block gives html at 14 and text at 15, so these two
        // rows pin the boundary; -1 behaves like the newest version.
        int64_t version;
        // What type() must return: separator gives seperator, unsubscribe gives link, and an
        // unknown or missing type gives dummy.
        const char *type;
    } cases[] = {
        {"text", R"({"type": "text"})", 28, "text"},
        {"text in version 14 is html", R"({"type": "text"})", 14, "html"},
        {"text in version 15", R"({"type": "text"})", 15, "text"},
        {"html", R"({"type": "html"})", 28, "html"},
        {"image", R"({"type": "image"})", 28, "image"},
        {"a separator calls itself seperator", R"({"type": "separator"})", 28, "seperator"},
        {"columns", R"({"type": "columns"})", 28, "columns"},
        {"button", R"({"type": "button"})", 28, "button"},
        {"spacer", R"({"type": "spacer"})", 28, "spacer"},
        {"link", R"({"type": "link"})", 28, "link"},
        {"unsubscribe is a link", R"({"type": "unsubscribe"})", 28, "link"},
        {"webversion is a link", R"({"type": "webversion"})", 28, "link"},
        {"video", R"({"type": "video", "url": "https://vimeo.com/1"})", 28, "video"},
        {"heading", R"({"type": "heading"})", 28, "heading"},
        {"feed", R"({"type": "feed"})", 28, "feed"},
        {"container", R"({"type": "container"})", 28, "container"},
        {"import", R"({"type": "import"})", 28, "import"},
        {"follow", R"({"type": "follow"})", 28, "follow"},
        {"share", R"({"type": "share"})", 28, "share"},
        {"letter case counts", R"({"type": "Text"})", 28, "dummy"},
        {"a numeric type", R"({"type": 5})", 28, "dummy"},
        {"no type", R"({"x": 1})", 28, "dummy"},
        {"a null type", R"({"type": null})", 28, "dummy"},
        {"seperator is no type name", R"({"type": "seperator"})", 28, "dummy"},
        {"not an object", R"([1])", 28, "dummy"},
        {"version -1 is the newest", R"({"type": "text"})", -1, "text"},
    };
    for (const auto &test : cases)
    {
        JSON::Value json = parse(test.json);
        auto element = Element::create(context(false, test.version), json);
        // Stops the whole test on null, since the lines after it dereference the element.
        ASSERT_NE(element, nullptr) << test.what;
        EXPECT_STREQ(element->type(), test.type) << test.what;
        // Blocks that write themselves back (text, link, heading, button) give a changed copy of their JSON.
        const std::string type = test.type;
        // A new type in the table belongs in this list too. Otherwise its row lands in the last
        // branch below, which expects prepare to throw with the type's name in the text.
        bool built = type == "text" || type == "seperator" || type == "button" || type == "spacer" || type == "link" ||
                     type == "heading" || type == "html" || type == "image" || type == "columns" ||
                     type == "container" || type == "video" || type == "feed" || type == "import" || type == "follow" ||
                     type == "share";
        // Only types outside this set are held to returning the stored object itself: separator,
        // spacer, feed, import and the dummy. For the others nothing is compared, so they may
        // share or copy.
        bool ownJson = built && type != "seperator" && type != "spacer" && type != "feed" && type != "import";
        if (!ownJson)
        {
            EXPECT_EQ(element->json().object(), json.object()) << test.what << ": the stored object, shared";
        }
        // The image asks for its size, which is never answered here.
        ResponsiveTest::HeldResources resources;
        // A dummy has nothing to generate and must return null, while a built block must return a
        // generator even though its resources never answer.
        if (type == "dummy")
            EXPECT_EQ(element->prepare(&resources, 0), nullptr) << test.what;
        else if (built)
            EXPECT_NE(element->prepare(&resources, 0), nullptr) << test.what;
        else
            EXPECT_EQ(errorOf([&] { element->prepare(nullptr, 0); }), type + " blocks are not available") << test.what;
        // Personalizing without data must still give an element of the same type, never null.
        auto personal = element->personalize(nullptr);
        ASSERT_NE(personal, nullptr) << test.what;
        EXPECT_STREQ(personal->type(), test.type) << test.what;
        EXPECT_EQ(personal->readOnly(), element->readOnly()) << test.what << ": the read-only state is shared";
    }
    // Counting goes by the name the element reports, not by the word in the JSON, so two separator
    // blocks count 0 under one spelling and 2 under the other.
    Elements separators(context(), parse(R"([{"type": "separator"}, {"type": "separator"}])"));
    EXPECT_EQ(separators.count("separator"), 0u);
    EXPECT_EQ(separators.count("seperator"), 2u);
}

// The keys are applied in the order client, output, render, whatever their order in the JSON, and
// a value that is not recognised leaves the rule as it was. With render mailonly, client webonly
// and output x, client first sets WebOnly, x changes nothing and render ends at MailOnly.
TEST(Element, VisibilityRules)
{
    struct Case
    {
        const char *what;
        const char *visibility;
        Visibility::Client client;
        Visibility::Device device;
    } cases[] = {
        {"none", "null", Visibility::AnyClient, Visibility::AnyDevice},
        {"not an object", R"("mailonly")", Visibility::AnyClient, Visibility::AnyDevice},
        {"client", R"({"client": "mailonly"})", Visibility::MailOnly, Visibility::AnyDevice},
        {"render overwrites client", R"({"client": "mailonly", "render": "webonly"})", Visibility::WebOnly,
         Visibility::AnyDevice},
        {"output after client, render after output", R"({"render": "mailonly", "client": "webonly", "output": "x"})",
         Visibility::MailOnly, Visibility::AnyDevice},
        {"an unknown render keeps the rule", R"({"client": "mailonly", "render": "both"})", Visibility::MailOnly,
         Visibility::AnyDevice},
        {"letter case counts", R"({"client": "MailOnly"})", Visibility::AnyClient, Visibility::AnyDevice},
        {"desktop", R"({"device": "desktop"})", Visibility::AnyClient, Visibility::Desktop},
        {"mobile", R"({"device": "mobile", "output": "webonly"})", Visibility::WebOnly, Visibility::Mobile},
        {"unknown device", R"({"device": "tablet"})", Visibility::AnyClient, Visibility::AnyDevice},
    };
    for (const auto &test : cases)
    {
        // The case's text is pasted in as the value of visibility, so it must be complete JSON by
        // itself: null, a quoted string or an object.
        auto element =
            Element::create(context(), parse(std::string(R"({"type": "x", "visibility": )") + test.visibility + "}"));
        EXPECT_EQ(element->visibility().client(), test.client) << test.what;
        EXPECT_EQ(element->visibility().device(), test.device) << test.what;
    }
    Visibility mobile(Version(28), parse(R"({"device": "mobile"})"));
    // The class name depends on the context as well as on the rule: nesting adds a second class
    // for mobile, while the desktop rule keeps its single class even when nested.
    EXPECT_STREQ(mobile.classname(TestContext(false, 28)), "show-for-small");
    EXPECT_STREQ(mobile.classname(TestContext(true, 28)), "show-for-small hide-from-gmail");
    EXPECT_STREQ(Visibility(Version(28), parse(R"({"device": "desktop"})")).classname(TestContext(true, 28)),
                 "hide-for-small");
    // Without a device rule the result is null and not an empty string, so a caller has to test it
    // before use.
    EXPECT_EQ(Visibility().classname(TestContext(false, 28)), nullptr);

    // OR makes the conditions a disjunction and both statements are kept. Matching against null
    // instead of data must succeed.
    auto conditional = Element::create(context(), parse(R"({"visibility": {"conditions": {"operator": "OR",
        "statements": [{"field": "a", "value": "b"}, {"field": "c", "value": "c"}]}}})"));
    EXPECT_TRUE(conditional->visibility().conditions().disjunction());
    EXPECT_EQ(conditional->visibility().conditions().statements().size(), 2u);
    EXPECT_TRUE(conditional->visibility().conditions().match(nullptr));
}

// A plain value has to be an integer: the string 10 and the number 10.5 both give 0. Inside an
// object the reading is looser, as the string 2 gives 2 and 3.7 is cut to 3. Sides that are left
// out, and negative ones, are 0. At version 16 the margin of 10 turns up as padding and the
// padding of 3 is ignored.
TEST(Element, MarginsAndPaddings)
{
    struct Case
    {
        const char *what;
        const char *json;
        int64_t version;
        // Both arrays hold left, right, top, bottom, in the order in which the loop fills its own.
        // The object case therefore expects a padding of 1, 2, 3, 0.
        uint32_t margin[4];
        uint32_t padding[4];
    } cases[] = {
        {"version 16: margin is the padding", R"({"margin": 10, "padding": 3})", 16, {0, 0, 0, 0}, {10, 10, 10, 10}},
        {"version 17: both as named", R"({"margin": 10, "padding": 3})", 17, {10, 10, 10, 10}, {3, 3, 3, 3}},
        {"negative is 0", R"({"margin": -5})", 28, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"a string is 0", R"({"margin": "10"})", 28, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"a double is 0", R"({"margin": 10.5})", 28, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"an object side by side",
         R"({"margin": {"left": 4}, "padding": {"left": 1, "right": "2", "top": 3.7,
                                                 "bottom": -1}})",
         28,
         {4, 0, 0, 0},
         {1, 2, 3, 0}},
        {"beyond 32 bits saturates",
         R"({"margin": 99999999999})",
         28,
         {4294967295u, 4294967295u, 4294967295u, 4294967295u},
         {0, 0, 0, 0}},
    };
    for (const auto &test : cases)
    {
        // Adding 1 skips the opening brace of the case, so its fields continue the object that
        // starts with the type. A case must begin with its brace, without a space before it, and
        // hold at least one field, or the joined text is no valid JSON.
        auto element =
            Element::create(context(false, test.version), parse(std::string(R"({"type": "text", )") + (test.json + 1)));
        // The margins belong to Block and not to Element, so the cast must succeed before they can
        // be read.
        auto block = std::dynamic_pointer_cast<const Block>(element);
        ASSERT_NE(block, nullptr) << test.what;
        const auto &ro = block->blockReadOnly();
        uint32_t margin[4] = {ro.margin.left, ro.margin.right, ro.margin.top, ro.margin.bottom};
        uint32_t padding[4] = {ro.padding.left, ro.padding.right, ro.padding.top, ro.padding.bottom};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(margin[i], test.margin[i]) << test.what << " margin " << i;
            EXPECT_EQ(padding[i], test.padding[i]) << test.what << " padding " << i;
        }
    }
}

/// Rewrites every block into the JSON it was given at construction.
class Replacer : public BlockModifier
{
public:
    explicit Replacer(const char *json) : _json(parse(json)) {}
    // The block passed in is ignored. Whether the replacement is accepted is decided by the
    // element that asked, so one replacer can be tried both in a column and at the top.
    JSON::Value replaceBlock(const JSON::Value &) override { return _json; }

private:
    JSON::Value _json;
};

// Visits links and images without touching them, which lets a test see whether a copy keeps the
// pointers of unchanged elements.
class NothingModifier : public LinkModifier, public ImageModifier
{
public:
    void replaceLink(Link &) override {}
    void replaceImage(Image &) override {}
};

TEST(Element, BlockModifier)
{
    // One replacement is tried at both depths. In the nested context modify returns null, which
    // means no change; at the top it returns a new element.
    Replacer columns(R"({"type": "columns"})");
    auto nested = Element::create(context(true), parse(R"({"type": "text"})"));
    EXPECT_EQ(nested->modify(columns), nullptr) << "a column cannot hold columns: the old block stays";
    auto top = Element::create(context(false), parse(R"({"type": "text"})"));
    auto replaced = top->modify(columns);
    ASSERT_NE(replaced, nullptr);
    EXPECT_STREQ(replaced->type(), "columns");

    Replacer spacer(R"({"type": "spacer"})");
    Elements list(context(true), parse(R"([{"type": "text"}, {"type": "html"}])"));
    // The copying constructor offers each of the two blocks to the modifier, so both end up as
    // spacers.
    Elements copy(list, spacer);
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_STREQ(copy.list()[1]->type(), "spacer");
    // Addresses are compared, so the replacement must hold the old block's own context and not an
    // equal one.
    EXPECT_EQ(&copy.list()[1]->context(), &list.list()[1]->context()) << "in the same context";
    // Each block refuses the columns and answers null, so the copy must hold the very pointers of
    // the source list.
    Elements nothing(list, columns);
    EXPECT_EQ(nothing.list(), list.list());
}

/// An element that disappears for data, and expands later when asked to.
class TestElement : public Element
{
public:
    TestElement(const std::shared_ptr<const Context> &context, const JSON::Value &json) : Element(context, json) {}
    const char *type() const override { return "test"; }
    std::shared_ptr<const Generator> prepare(Resources *, unsigned) const override { return {}; }
    // Null is how an element says that it is gone, and a list then leaves it out. Without data the
    // element returns itself.
    Pointer personalize(const Tessarin::Data *data) const override
    {
        return data != nullptr ? nullptr : shared_from_this();
    }
    // Without a true field named later, the callback runs before this returns. With it, the
    // callback is only copied into the static field, and the test finishes the expansion by
    // calling it.
    void expand(Resources *, const Callback &callback) const override
    {
        if (json().get("later").boolean())
            pending = callback;
        else
            callback(shared_from_this());
    }
    // One slot for all objects of this class: a second deferred expansion overwrites the first
    // callback, so a test moves it out before starting another.
    static Callback pending;
};

Element::Callback TestElement::pending;

/// A columns block whose columns are given lists.
class TestColumns : public Element, public Nesting
{
public:
    // The lists come in ready made and not from the JSON, which holds just the type. A test thus
    // knows exactly which blocks each column has.
    TestColumns(const std::shared_ptr<const Context> &context, std::vector<Elements> lists)
        : Element(context, parse(R"({"type": "columns"})")), _lists(std::move(lists))
    {
    }
    const char *type() const override { return "columns"; }
    std::shared_ptr<const Generator> prepare(Resources *, unsigned) const override { return {}; }
    Pointer personalize(const Tessarin::Data *) const override { return shared_from_this(); }
    // The counting test expects the blocks in these lists to be added to the columns block itself.
    const std::vector<Elements> &lists() const override { return _lists; }

private:
    std::vector<Elements> _lists;
};

// A list can come from an array or from an object with blocks or rows. The blocks key is tried
// first but counts only if it holds an array, so an empty object there falls back to rows. In a
// nested context an exact columns type is left out, whereas Columns with a capital stays and
// becomes a dummy.
TEST(Elements, Sources)
{
    struct Case
    {
        const char *what;
        const char *json;
        bool nested;
        // The reported types in list order with one space between them; an empty text stands for
        // an empty list.
        const char *types;
    } cases[] = {
        {"an array", R"([{"type": "text"}, {"type": "html"}])", false, "text html"},
        {"blocks", R"({"blocks": [{"type": "text"}]})", false, "text"},
        {"rows", R"({"rows": [{"type": "text"}]})", false, "text"},
        {"blocks win", R"({"blocks": [{"type": "html"}], "rows": [{"type": "text"}]})", false, "html"},
        {"blocks that are no array fall back", R"({"blocks": {}, "rows": [{"type": "text"}]})", false, "text"},
        {"nothing", R"({"x": 1})", false, ""},
        {"columns kept at the top", R"([{"type": "columns"}, {"type": "text"}])", false, "columns text"},
        {"columns left out in a column", R"([{"type": "columns"}, {"type": "text"}])", true, "text"},
        {"only the exact word", R"([{"type": "Columns"}])", true, "dummy"},
    };
    for (const auto &test : cases)
    {
        Elements list(context(test.nested), parse(test.json));
        std::string types;
        for (const auto &element : list)
            types += (types.empty() ? "" : " ") + std::string(element->type());
        EXPECT_EQ(types, test.types) << test.what;
    }
    EXPECT_EQ(Elements().json().type(), fjson_type_null) << "an empty list is null";
    // The extra field x must come back too, and the list is written as a bare array. The
    // comparison is on text, so spacing counts.
    JSON::Value one = Elements(context(), parse(R"([{"type": "text", "x": 1}])")).json();
    EXPECT_EQ(one.str(), R"([ { "type": "text", "x": 1 } ])");
}

TEST(Elements, CopiesAndExpansion)
{
    auto ctx = context();
    // The text block sits between two test elements, so a wrong slot shows up when either the
    // middle or the outer ones drop out.
    Elements::List items = {std::make_shared<TestElement>(ctx, parse(R"({"n": 1})")),
                            Element::create(ctx, parse(R"({"type": "text"})")),
                            std::make_shared<TestElement>(ctx, parse(R"({"n": 3})"))};
    Elements list(items);
    NothingModifier nothing;
    // Comparing the lists compares shared pointers, so equality means the same objects and not
    // merely like content.
    EXPECT_EQ(Elements(list, nothing).list(), items) << "unchanged elements are the same pointers";
    Tessarin::Data data;
    // Any data object makes the two test elements return null, so three items shrink to one and
    // the text block moves from slot 1 to slot 0.
    Elements personal(list, &data);
    ASSERT_EQ(personal.size(), 1u) << "the test elements disappear for data";
    EXPECT_STREQ(personal.list()[0]->type(), "text");

    bool called = false;
    // None of the three holds its callback back, so the list has nothing to wait for and hands on
    // the same elements.
    list.expand(nullptr,
                [&](Elements &&expanded)
                {
                    called = true;
                    EXPECT_EQ(expanded.list(), items);
                });
    EXPECT_TRUE(called) << "before expand returns";

    called = false;
    Elements().expand(nullptr, [&](Elements &&expanded) { called = expanded.empty(); });
    EXPECT_TRUE(called) << "an empty list calls back at once";

    auto later = std::make_shared<TestElement>(ctx, parse(R"({"later": true})"));
    auto replacement = Element::create(ctx, parse(R"({"type": "html"})"));
    // The first slot is done at once and the second is held back, so the list must wait and may
    // not report half a result.
    Elements deferred(Elements::List{items[1], later});
    int calls = 0;
    deferred.expand(nullptr,
                    [&](Elements &&expanded)
                    {
                        ++calls;
                        ASSERT_EQ(expanded.size(), 2u);
                        EXPECT_EQ(expanded.list()[0], items[1]);
                        EXPECT_EQ(expanded.list()[1], replacement) << "the replacement in the block's place";
                    });
    EXPECT_EQ(calls, 0);
    // A moved-from std::function is in an unspecified state, so the field is also set to null. It
    // is then empty and ready for the next round.
    auto pending = std::move(TestElement::pending);
    TestElement::pending = nullptr;
    // The callback takes an rvalue, so it gets a temporary copy. Moving the variable itself could
    // leave it null before the list's callback compares against it.
    pending(Element::Pointer(replacement));
    EXPECT_EQ(calls, 1);

    // The held element now comes first, so the text block has to move up from slot 1 to slot 0
    // once the held one yields nothing.
    Elements dropped(Elements::List{later, items[1]});
    dropped.expand(nullptr,
                   [&](Elements &&expanded)
                   {
                       ++calls;
                       ASSERT_EQ(expanded.size(), 1u) << "an empty result leaves its slot out";
                       EXPECT_EQ(expanded.list()[0], items[1]);
                   });
    pending = std::move(TestElement::pending);
    TestElement::pending = nullptr;
    // Null stands for the empty result. The count goes from 1 to 2, which also shows that the
    // earlier list did not report again.
    pending(nullptr);
    EXPECT_EQ(calls, 2);
}

TEST(Elements, Counting)
{
    auto ctx = context();
    auto column = context(true);
    // The empty object in the second column has no type and becomes a dummy, which counts like any
    // other block.
    std::vector<Elements> lists = {Elements(column, parse(R"([{"type": "text"}, {"type": "image"}])")),
                                   Elements(column, parse(R"([{"type": "text"}, {"type": "text"}, {}])"))};
    Elements list(
        Elements::List{Element::create(ctx, parse(R"({"type": "text"})")), std::make_shared<TestColumns>(ctx, lists)});
    // Seven is the text and the columns block at the top, plus two blocks in the first column and
    // three in the second. Text blocks are 1 at the top, 1 in the first column and 2 in the
    // second.
    EXPECT_EQ(list.count(), 7u);
    EXPECT_EQ(list.count("text"), 4u) << "text blocks inside the columns too";
    EXPECT_EQ(list.count("columns"), 1u);
    EXPECT_EQ(list.count("dummy"), 1u);
}

TEST(Element, ModifiedAttributesAndDefaults)
{
    // The old attributes come first, the new ones second. Here a is equal and left out, b has a
    // changed array and d is new, even as null; c exists only in the old object and is not
    // reported.
    ModifiedAttributes changed(parse(R"({"a": 1, "b": [1], "c": "x"})"), parse(R"({"a": 1, "b": [2], "d": null})"));
    EXPECT_EQ(changed.str(), R"({ "b": [ 2 ], "d": null })");
    EXPECT_TRUE(Generator().enabled(0));
    // A text block shows the plain answers here: it has no images and compiles.
    auto element = Element::create(context(), parse(R"({"type": "text"})"));
    EXPECT_EQ(element->images(), 0);
    EXPECT_TRUE(element->compile(false));
    Element::Pointer self;
    // The callback must run before expand returns, since the pointer it stores is read on the next
    // line.
    element->expand(nullptr, [&](Element::Pointer &&result) { self = std::move(result); });
    EXPECT_EQ(self, element);
}

} // namespace

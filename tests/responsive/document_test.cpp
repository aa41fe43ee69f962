/*
 * Builds documents from small pieces of JSON and checks what is read from them, what is written
 * back with and without data, and in which order templates are compiled and blocks visited. Simple
 * rules are listed in tables, while the finer checks reach through the implementation to its
 * read-only part. The last test starts itself a second time to see what happens when libxml2 can't
 * be loaded.
 */
#include "dynamic/hiddenlibxml2.h"
#include "dynamic/xml.h"
#include "responsive/document.h"
#include "responsive/helpers.h"
#include "responsive/variables.h"
#include "tessarin/tessarin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace Norvander;
using namespace Norvander::Responsive;
using ResponsiveTest::errorOf;
using ResponsiveTest::parse;

namespace
{

// Names the environment variable that marks the second run of the last test. Only its presence
// counts, not its value.
const char *const withoutXml = "KESTROM_RESPONSIVE_WITHOUT_LIBXML2";

// Aliases are tried in a fixed order and the first key that exists wins, even if its value is
// null: a null name gives the word "null" although templateName is set.
TEST(Document, VersionNameAndText)
{
    struct Case
    {
        const char *what;
        const char *json;
        int64_t version;
        // A document without a name yields the text "null", not a null pointer.
        const char *name;
        // A null text also reads as the word "null", whereas a number such as 42 gives an empty
        // text.
        const char *text;
    } cases[] = {
        {"defaults", "{}", 28, "null", ""},
        {"a version as a string", R"({"version": "21"})", 21, "null", ""},
        {"true is 1", R"({"version": true})", 1, "null", ""},
        {"a double is truncated", R"({"version": 21.9})", 21, "null", ""},
        {"null is 0", R"({"version": null})", 0, "null", ""},
        {"-1 stays signed", R"({"version": -1})", -1, "null", ""},
        {"template-name when there is no name", R"({"template-name": "x"})", 28, "x", ""},
        {"name wins over templateName", R"({"name": "a", "templateName": "b"})", 28, "a", ""},
        {"a number as its JSON text", R"({"name": 12})", 28, "12", ""},
        {"a null name", R"({"name": null, "templateName": "b"})", 28, "null", ""},
        {"a null text beats textVersion", R"({"text": null, "textVersion": "t"})", 28, "null", ""},
        {"text-version when textVersion is absent", R"({"text-version": "t"})", 28, "null", "t"},
        {"textVersion before text-version", R"({"textVersion": "a", "text-version": "b"})", 28, "null", "a"},
        {"a non-string text is empty", R"({"text": 42})", 28, "null", ""},
    };
    for (const auto &test : cases)
    {
        Document document(parse(test.json));
        EXPECT_EQ(document.version().value(), test.version) << test.what;
        EXPECT_EQ(document.name(), test.name) << test.what;
        EXPECT_EQ(document.text(), test.text) << test.what;
    }
}

TEST(Document, TemplateSyntaxFollowsTheVersion)
{
    // Only the first syntax reads a brace followed by a blank as plain text up to the closing brace.
    struct Case
    {
        // The version is pasted into the JSON as it stands, so it becomes a number there.
        const char *version;
        int64_t syntax;
    } cases[] = {{"22", 1}, {"23", 2}, {"28", 2}, {"-1", 2}, {"0", 1}};
    // The boundary lies between 22 and 23. The row for -1 expects the newer syntax, which a plain
    // signed comparison with 23 would not give.
    for (const auto &test : cases)
    {
        Document document(parse(std::string(R"({"subject": "{ x }", "version": )") + test.version + "}"));
        // The reference points into the document, which therefore has to stay alive until the end
        // of the loop body.
        const Template &subject = document.implementation()->readOnly()->subject();
        EXPECT_EQ(subject.syntax(), test.syntax) << test.version;
        Variables data(parse(R"({"x": "y"})"));
        bool compiled = subject.compile(true);
        // For the newer syntax only its number is checked; whether this subject compiles there is
        // left open.
        if (test.syntax == 1)
        {
            EXPECT_TRUE(compiled) << test.version;
            EXPECT_EQ(subject.process(&data, false), "{ x }") << test.version;
        }
    }
}

TEST(Document, DkimFormsAndAddresses)
{
    struct Case
    {
        const char *what;
        const char *dkim;
        // This is the number of entries, not of usable keys: any array element makes one, even a
        // null, while a bare string makes none.
        size_t keys;
    } cases[] = {
        {"one object", R"({"domain": "a"})", 1},
        {"an array of three objects", R"([{}, {}, {}])", 3},
        {"array elements of any type", R"([1, "x", null])", 3},
        {"a string", R"("key")", 0},
    };
    for (const auto &test : cases)
    {
        Document document(parse(std::string(R"({"dkim": )") + test.dkim + "}"));
        const auto &keys = document.implementation()->readOnly()->dkimKeys().list();
        EXPECT_EQ(keys.size(), test.keys) << test.what;
        // None of the rows supplies key material, so the entries exist but hold a null key.
        for (const auto &key : keys)
            EXPECT_EQ(key.key(), nullptr) << test.what;
    }
    // The reply address uses the spelling with a hyphen; the compile test below uses "replyTo".
    Document document(parse(R"({"from": {"name": "Shop", "address": "s@example.com"}, "reply-to": "r@example.com",
                                "to": ["a@example.com", {"name": "B", "address": "b@example.com"}]})"));
    // A mailbox with a name puts the address in angle brackets; without a name it is the bare
    // address, as in the reply address below.
    EXPECT_EQ(document.from(), "Shop <s@example.com>");
    EXPECT_EQ(document.fromAddress(), "s@example.com");
    const auto &ro = *document.implementation()->readOnly();
    EXPECT_EQ(ro.replyTo().mailbox(nullptr, false), "r@example.com");
    EXPECT_EQ(ro.to().mailbox(nullptr, false), "a@example.com, B <b@example.com>");
}

TEST(Document, RowsWithoutContentAreCountedButNotResponsive)
{
    struct Case
    {
        const char *what;
        const char *json;
        bool responsive;
        // Blocks are counted even when the document isn't responsive, and an object without a type
        // counts as well.
        uint32_t count;
    } cases[] = {
        {"rows without content", R"({"rows": [{"type": "text"}, {"type": "spacer"}]})", false, 2},
        {"content blocks", R"({"content": {"blocks": [{"type": "text"}]}})", true, 1},
        {"content rows", R"({"content": {"rows": [{"type": "text"}, {}]}})", true, 2},
        {"content wins over rows", R"({"content": {"blocks": []}, "rows": [{"type": "text"}]})", true, 0},
        {"a string content is raw HTML", R"({"content": "<p>x</p>", "rows": [{"type": "text"}]})", false, 0},
    };
    for (const auto &test : cases)
    {
        Document document(parse(test.json));
        EXPECT_EQ(document.implementation()->readOnly()->responsive(), test.responsive) << test.what;
        EXPECT_EQ(document.count(), test.count) << test.what;
    }
    // Content given as a string is kept as a template, so the variable is still there before any
    // data is applied.
    Document raw(parse(R"({"content": "<p>{$x}</p>", "version": 23})"));
    EXPECT_EQ(raw.implementation()->readOnly()->content().text(), "<p>{$x}</p>");
}

TEST(Document, JsonUnpersonalised)
{
    // The block has an unknown type and an extra member, and both must survive the way through the
    // document.
    auto source = parse(R"({"subject": "s", "tracking": {"pixel": "https://t.example/p"}, "extra": [1],
                            "content": {"rows": [{"type": "dummy-kind", "x": 1}], "css": {"a": "b"}}})");
    Document document(source);
    JSON::Value json = document.json();
    // The text has blanks inside the brackets because the JSON library writes arrays that way.
    EXPECT_EQ(json.get("extra").str(), "[ 1 ]") << "unknown keys come back";
    EXPECT_EQ(json.get("tracking").get("pixel").str(), "https://t.example/p");
    EXPECT_TRUE(json.get("content").get("rows").equals(source.get("content").get("rows")));
    EXPECT_TRUE(json.get("content").get("blocks").equals(source.get("content").get("rows")))
        << "the current blocks beside the source's rows";
    EXPECT_FALSE(source.get("content").contains("blocks")) << "the source is not changed";
    // The pointers are compared, not the values. Without data the very same object is returned, so
    // whoever changes the result changes the document's source.
    EXPECT_EQ(document.implementation()->readOnly()->json(nullptr).object(), source.object()) << "shared, not copied";

    Document raw(parse(R"({"content": "<p>x</p>"})"));
    EXPECT_EQ(raw.json().get("content").str(), "<p>x</p>");
    EXPECT_FALSE(raw.json().contains("tracking")) << "no tracking without one";
}

TEST(Document, JsonPersonalised)
{
    // The variable "empty" personalises to nothing, and its effect depends on the place: a subject
    // or header keeps its template, while a recipient is dropped.
    Document document(parse(R"({"version": 23, "subject": "{$empty}", "text": "Hi {$name}",
        "from": {"name": "{$name}", "address": "{$user}@example.com"}, "to": ["{$user}@example.net", "{$empty}"],
        "headers": {"X-Id": "{$user}", "X-Gone": "{$empty}", "X-Null": null, "X-Number": 7},
        "content": "<p>{$name}</p>"})"));
    Variables data(parse(R"({"name": "Ann", "user": "ann", "empty": ""})"));
    JSON::Value json = document.implementation()->readOnly()->json(&data);
    EXPECT_EQ(json.get("subject").str(), "{$empty}") << "an empty personalised subject keeps its template";
    EXPECT_EQ(json.get("text").str(), "Hi Ann");
    EXPECT_EQ(json.get("from").get("name").str(), "Ann");
    EXPECT_EQ(json.get("from").get("address").str(), "ann@example.com");
    // Two recipients go in, but the second has an empty address after personalisation and is left
    // out.
    EXPECT_EQ(json.get("to").size(), 1u);
    // A recipient given as a string is written as an object with an "address" member.
    EXPECT_EQ(json.get("to").get(0).get("address").str(), "ann@example.net");
    EXPECT_EQ(json.get("headers").get("X-Id").str(), "ann");
    EXPECT_EQ(json.get("headers").get("X-Gone").str(), "{$empty}");
    // Header values that aren't strings have no template to fill in, so the null and the number
    // pass through unchanged.
    EXPECT_EQ(json.get("headers").get("X-Null").type(), fjson_type_null);
    EXPECT_EQ(json.get("headers").get("X-Number").str(), "7");
    EXPECT_EQ(json.get("content").str(), "<p>Ann</p>");
    // Personalising must not write into the source's headers, or the next recipient would get this
    // one's values.
    EXPECT_EQ(document.xHeaders().get("X-Id").str(), "{$user}") << "the source's headers stay";
}

TEST(Document, CompileStopsAtTheFirstError)
{
    Document good(parse(R"({"version": 23, "subject": "{$a}", "rewrite": {"links": [{"params": {"p": "{$b}"}}]}})"));
    good.implementation()->compile();
    EXPECT_TRUE(good.implementation()->readOnly()->subject().compiled());
    // The parameters of the link settings lie outside the read-only part, so this shows that one
    // compile() reaches both.
    EXPECT_TRUE(good.implementation()->linkSettings().settings()[0].params().at("p").compiled());

    // "{if}" is the template that fails. It stands between valid ones to show how far the
    // compilation gets: subject, then recipients, then the reply address.
    Document bad(parse(R"({"version": 23, "subject": "{$a}", "to": ["{$b}", "{if}"], "replyTo": "{$c}"})"));
    std::string error = errorOf([&] { bad.implementation()->compile(); });
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind("Personalization: ", 0), 0u) << error;
    // The error doesn't undo earlier work, so the templates compiled before it can still be
    // inspected.
    const auto &ro = *bad.implementation()->readOnly();
    EXPECT_TRUE(ro.subject().compiled());
    EXPECT_TRUE(ro.to().list()[0].address().compiled());
    EXPECT_FALSE(ro.replyTo().address().compiled()) << "nothing after the failing template";
}

TEST(Document, TraverseInDocumentOrder)
{
    // The type "x" is unknown and turns into a dummy block, which keeps its place in the order.
    Document document(parse(R"({"content": {"blocks": [{"type": "text"}, {"type": "x"}, {"type": "spacer"}]}})"));
    std::string types;
    // The parameter type of the callback selects what is visited: blocks here, attachments in the
    // next call.
    document.implementation()->traverse([&](const Element &element) { types += element.type() + std::string(" "); });
    EXPECT_EQ(types, "text dummy spacer ");
    int attachments = 0;
    document.implementation()->traverse([&](const Attachment &) { ++attachments; });
    EXPECT_EQ(attachments, 0);
    EXPECT_EQ(document.implementation()->images(), 0);
    EXPECT_EQ(&document.implementation()->elements().list()[0]->context(), document.implementation()->readOnly().get())
        << "the read-only part is the blocks' context";
    EXPECT_EQ(document.implementation()->readOnly()->width(), 580);
    EXPECT_FALSE(document.implementation()->readOnly()->nested());
}

// Run again by the test below, in a mount namespace where libxml2 is an empty file.
TEST(Document, MissingLibxml2)
{
    // This branch is the second run. It must return before the call at the end, or each run would
    // start another.
    if (getenv(withoutXml) != nullptr)
    {
        EXPECT_FALSE(XML::available());
        // The document has only a subject and no HTML, yet creating it fails: the library is
        // required for any document.
        EXPECT_EQ(errorOf([] { Document(parse(R"({"subject": "s"})")); }), "Missing libxml2");
        return;
    }
    // The first argument selects the test by its full name, so it has to follow when the test is
    // renamed.
    DynamicTest::rerunWithoutLibxml2("Document.MissingLibxml2", withoutXml);
}

} // namespace

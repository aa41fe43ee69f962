/*
 * Checks how JSON settings rewrite the address of a link and, beside that, the lookup of
 * camel-case names in JSON and the attributes of a tracking image. A link test wraps an address in
 * TestLink, hands it to Link, and lets LinkSettings::replaceLink() write back through the same
 * object. TestLink counts the writes, which tells a link left alone from one rewritten to equal
 * text. The tables build fresh objects for each case, so no case depends on the one before it.
 */
#include "responsive/camelcase.h"
#include "responsive/helpers.h"
#include "responsive/linksettings.h"
#include "responsive/tracking.h"
#include "responsive/variables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Norvander;
using namespace Norvander::Responsive;
using ResponsiveTest::parse;

namespace
{

/// A link held in memory that records whether it was written.
class TestLink : public LinkImpl
{
public:
    // A std::string cannot hold null, so a flag keeps a missing address apart from an empty one:
    // url() returns null for the first and "" for the second.
    explicit TestLink(const char *url) : _url(url != nullptr ? url : ""), _null(url == nullptr) {}

    const char *url() const override { return _null ? nullptr : _url.c_str(); }
    void url(const char *text) override
    {
        _url = text;
        // Once written, the link has an address even if it began with none. rewrite() relies on
        // this when it builds a string from url().
        _null = false;
        ++writes;
    }
    const char *attribute(const char *name) const override
    {
        auto found = _attributes.find(name);
        // The pointer belongs to the map entry and holds until that attribute is set again or
        // removed.
        return found == _attributes.end() ? nullptr : found->second.c_str();
    }
    void attribute(const char *name, const char *value) override { _attributes[name] = value; }
    void removeAttribute(const char *name) override { _attributes.erase(name); }
    void attributes(const std::function<void(const char *, const char *)> &callback) const override
    {
        for (const auto &[name, value] : _attributes)
            callback(name.c_str(), value.c_str());
    }

    // Counts calls, not differences: writing the same text again still makes the link count as
    // written.
    int writes = 0;

private:
    std::string _url;
    bool _null;
    std::map<std::string, std::string> _attributes;
};

const Version v28(28);

/// The link after the settings; "(unchanged)" when it was not written.
std::string rewrite(const LinkSettings &settings, const char *url)
{
    TestLink impl(url);
    Link link(&impl, "label");
    // A link that tests false is not offered to the settings. Null, empty, fragment and lower-case
    // mailto addresses end here, so their "(unchanged)" says nothing about replaceLink() itself.
    if (link) settings.replaceLink(link);
    return impl.writes == 0 ? "(unchanged)" : impl.url();
}

// In the first case the old utm_source is taken out, which leaves x=1, and the new value is
// appended: x=1&utm_source=news. The host is lower-cased on the way because the address is parsed
// and written anew. "[null]" shows that this happens without any parameter to set, while "[]"
// writes nothing.
TEST(LinkSettings, Rewriting)
{
    struct Case
    {
        const char *what;
        const char *settings;
        const char *url;
        const char *result;
    } cases[] = {
        {"a replaced parameter moves last, host lower case", R"([{"params": {"utm_source": "news"}}])",
         "https://Shop/a?x=1&utm_source=old", "https://shop/a?x=1&utm_source=news"},
        {"every variable of the name goes", R"([{"params": {"a": "n"}}])", "https://h/?a=1&b=2&a=3",
         "https://h/?b=2&a=n"},
        {"top-level conditions test the host", R"([{"contains": "shop", "params": {"p": "1"}}])", "https://mail/shop",
         "(unchanged)"},
        {"... and apply on the host", R"([{"contains": "shop", "params": {"p": "1"}}])", "https://shop/x",
         "https://shop/x?p=1"},
        {"url conditions test the whole text", R"([{"url": {"contains": "shop"}, "params": {"p": "1"}}])",
         "https://mail/shop", "https://mail/shop?p=1"},
        {"domain", R"([{"domain": {"equals": "a.example"}, "params": {"p": "1"}}])", "https://b.example/",
         "(unchanged)"},
        {"match crosses slashes", R"([{"path": {"match": "a/*"}, "params": {"p": "1"}}])", "https://h/a/b/c",
         "https://h/a/b/c?p=1"},
        {"match is of the whole path", R"([{"path": {"match": "a/*"}, "params": {"p": "1"}}])", "https://h/b/a/c",
         "(unchanged)"},
        {"unique after one applied", R"([{"params": {"a": "1"}}, {"unique": true, "params": {"b": "2"}}])",
         "https://h/", "https://h/?a=1"},
        {"unique first still applies", R"([{"unique": "yes", "params": {"a": "1"}}, {"params": {"b": "2"}}])",
         "https://h/", "https://h/?a=1&b=2"},
        {"unique 0.5 is false", R"([{"params": {"a": "1"}}, {"unique": 0.5, "params": {"b": "2"}}])", "https://h/",
         "https://h/?a=1&b=2"},
        {"last ends the evaluation", R"([{"last": 1, "params": {"a": "1"}}, {"params": {"b": "2"}}])", "https://h/",
         "https://h/?a=1"},
        {"last that does not apply", R"([{"last": true, "equals": "x", "params": {"a": "1"}}, {"params": {"b": "2"}}])",
         "https://h/", "https://h/?b=2"},
        {"regex is case-insensitive and whole", R"([{"url": {"regex": "HTTPS://.*"}, "params": {"a": "1"}}])",
         "https://h/x", "https://h/x?a=1"},
        {"regex must match the whole text", R"([{"url": {"regex": "h"}, "params": {"a": "1"}}])", "https://h/x",
         "(unchanged)"},
        {"an invalid regex passes", R"([{"url": {"regex": "("}, "params": {"a": "1"}}])", "https://h/x",
         "https://h/x?a=1"},
        {"parameters in name order", R"([{"params": {"b": "2", "a": "1"}}])", "https://h/", "https://h/?a=1&b=2"},
        {"values are decoded, then encoded again", R"([{"params": {"a": "%41+b"}}])", "https://h/", "https://h/?a=A+b"},
        {"protocol only", R"([{"protocol": "http"}])", "https://u:p@h:8443/p/q?x=1#f", "http://u:p@h:8443/p/q?x=1#f"},
        {"a null setting normalises", "[null]", "HTTPS://H/a?x=%7e", "https://h/a?x=~"},
        {"no settings leave the link", "[]", "HTTPS://H/a", "(unchanged)"},
        {"later settings see earlier changes",
         R"([{"params": {"a": "1"}}, {"url": {"contains": "a=1"}, "params": {"b": "2"}}])", "https://h/",
         "https://h/?a=1&b=2"},
        {"a relative link cannot be parsed", R"([{"params": {"a": "1"}}])", "/relative", "(unchanged)"},
        {"an upper-case mailto is offered and left", R"([{"params": {"a": "1"}}])", "MAILTO:a@example.com",
         "(unchanged)"},
        {"mailto is not offered", R"([{"params": {"a": "1"}}])", "mailto:a@example.com", "(unchanged)"},
        {"nor a fragment", R"([{"params": {"a": "1"}}])", "#top", "(unchanged)"},
        {"nor an empty link", R"([{"params": {"a": "1"}}])", "", "(unchanged)"},
        {"nor none", R"([{"params": {"a": "1"}}])", nullptr, "(unchanged)"},
    };
    for (const auto &test : cases)
    {
        // Each case gets its own settings, parsed from its JSON and evaluated under the rules of
        // version 28.
        LinkSettings settings(v28, parse(test.settings));
        EXPECT_EQ(rewrite(settings, test.url), test.result) << test.what;
    }
}

// The prefix test is case-sensitive: "mailto:x" is false but "Mailto:x" is true. True does not
// mean the address can be parsed; "/relative" passes here and is left alone by the settings in the
// Rewriting table.
TEST(LinkSettings, LinkTruth)
{
    struct Case
    {
        const char *url;
        bool truth;
    } cases[] = {{nullptr, false},   {"", false},         {"#a", false},       {"mailto:x", false},
                 {"Mailto:x", true}, {"/relative", true}, {"https://h/", true}};
    for (const auto &test : cases)
    {
        TestLink impl(test.url);
        // A null char pointer must not be streamed, so the message names that case in words.
        EXPECT_EQ(bool(Link(&impl, nullptr)), test.truth) << (test.url ? test.url : "null");
    }
}

TEST(LinkSettings, PersonalisedParameters)
{
    // The second setting is unique and the first has already applied, so id never becomes
    // "second". "{if}" is a template that does not compile, and it stays in the output as plain
    // text.
    const char *rules = R"([{"params": {"id": "{$id}", "bad": "{if}"}}, {"params": {"id": "second"}, "unique": 1}])";
    LinkSettings settings(v28, parse(rules));
    // Without data the template is an ordinary value and is percent-encoded: "{$id}" becomes
    // %7b%24id%7d.
    EXPECT_EQ(rewrite(settings, "https://h/"), "https://h/?bad=%7bif%7d&id=%7b%24id%7d") << "no data: the text";
    // Passed by address, so the data is declared before the settings that use it and is destroyed
    // after them.
    Variables data(parse(R"({"id": "a b&c"})"));
    LinkSettings personal(settings, &data);
    EXPECT_EQ(rewrite(personal, "https://h/"), "https://h/?bad=%7bif%7d&id=a+b%26c") << "errors are quiet";
    EXPECT_EQ(personal.settings()[0].params().at("id").compiled(), settings.settings()[0].params().at("id").compiled())
        << "the copy shares the compiled parameters";
    EXPECT_TRUE(personal.isLinkModifier());
    EXPECT_FALSE(personal.isBlockModifier());
    EXPECT_FALSE(personal.isImageModifier());
}

TEST(CamelCase, Lookup)
{
    struct Case
    {
        const char *what;
        const char *json;
        const char *result;
    } cases[] = {
        {"as written first", R"({"textVersion": "a", "text-version": "b"})", "a"},
        {"train case second", R"({"text-version": "b"})", "b"},
        {"no snake case", R"({"text_version": "c"})", nullptr},
        {"a null member hides the train-case one", R"({"textVersion": null, "text-version": "b"})", nullptr},
        {"not an object", R"([1])", nullptr},
    };
    for (const auto &test : cases)
    {
        JSON::Value json = parse(test.json);
        JSON::Value found = CamelCase(json).get("textVersion");
        // A missing member and one holding null both read as type null, so a nullptr result in the
        // table covers either case.
        if (test.result == nullptr)
            EXPECT_EQ(found.type(), fjson_type_null) << test.what;
        else
            EXPECT_EQ(found.str(), test.result) << test.what;
    }
    EXPECT_EQ(TrainCase("backgroundColor").str(), "background-color");
    // A digit starts no new word: "X2" gives "x2" with a single hyphen before it.
    EXPECT_EQ(TrainCase("lineHeightX2").str(), "line-height-x2");
}

TEST(TrackingImage, Attributes)
{
    // The image works on this same JSON value, so what is written through the handle shows up
    // here. The attribute "src" is stored under the member "pixel", and the number 1 reads back as
    // the text "1".
    JSON::Value tracking = parse(R"({"pixel": "https://t/p", "width": 1})");
    TrackingImage image(tracking);
    Image handle(&image);
    EXPECT_STREQ(handle.attribute("src"), "https://t/p");
    EXPECT_STREQ(handle.attribute("width"), "1");
    EXPECT_STREQ(handle.attribute("alt"), "");
    // Reading attributes, even the absent "alt", does not count as a change.
    EXPECT_FALSE(image.changed());
    handle.attribute("src", "https://t/q");
    // A null value is stored as a JSON null. The member stays present, unlike after
    // removeAttribute().
    handle.attribute("alt", nullptr);
    EXPECT_TRUE(image.changed());
    EXPECT_EQ(tracking.get("pixel").str(), "https://t/q");
    EXPECT_TRUE(tracking.contains("alt"));
    EXPECT_EQ(tracking.get("alt").type(), fjson_type_null);
    handle.removeAttribute("src");
    EXPECT_FALSE(tracking.contains("pixel"));

    // The braces matter: with parentheses around JSON::Value() this line would declare a function.
    TrackingImage none{JSON::Value()};
    none.removeAttribute("src");
    EXPECT_TRUE(none.changed()) << "removing marks the change in every case";
    none.attribute("src", "https://t/r");
    EXPECT_EQ(none.json().get("pixel").str(), "https://t/r") << "a non-object becomes an object";
}

} // namespace

/*
 * Runs link and image modifiers over raw HTML documents and checks both what the modifiers are
 * offered and what the tree serialises to afterwards. raw() builds a document for a version,
 * modify() or modifyLink() gives a changed copy or null, and the copy's html() is compared with
 * text written out or derived by replaced(). Versions 23, 24 and 25 recur because RawHtml::wrap()
 * picks a different tree class for each, as the last test shows.
 */
#include "responsive/domlink.h"
#include "responsive/modifier.h"
#include "responsive/rawhtml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Norvander::Responsive;

namespace
{

/// Moves links of shop.example to new.example and records the labels and addresses it was offered.
class MoveShop : public LinkModifier
{
public:
    void replaceLink(Link &link) override
    {
        // Recorded before the rewrite, so the entry holds the old address. An empty label leaves
        // an entry that starts with the separating space.
        offered.emplace_back(std::string(link.label()) + " " + link.url());
        std::string url = link.url();
        const std::string from = "https://shop.example/";
        if (url.rfind(from, 0) == 0) link.url(("https://new.example/" + url.substr(from.size())).c_str());
    }
    std::vector<std::string> offered;
};

/// Changes the "src" of images whose "src" is a.png.
class SwapImage : public ImageModifier
{
public:
    void replaceImage(Image &image) override
    {
        const char *src = image.attribute("src");
        // The null test must come first, since a std::string cannot be built from a null pointer.
        if (src != nullptr && std::string(src) == "a.png") image.attribute("src", "cid:a");
    }
};

/// Both kinds at once.
class Both : public LinkModifier, public ImageModifier
{
public:
    // Forwards to members, so one object is offered links and images while the rules stay those of
    // the two classes above.
    void replaceLink(Link &link) override { links.replaceLink(link); }
    void replaceImage(Image &image) override { images.replaceImage(image); }
    MoveShop links;
    SwapImage images;
};

// The same version goes to wrap(), which chooses the tree class, and to the document, so the two
// agree.
std::shared_ptr<const RawHtml> raw(uint64_t version, const std::string &text)
{
    auto tree = RawHtml::wrap(version, text);
    EXPECT_NE(tree, nullptr) << version;
    return std::make_shared<const RawHtml>(version, tree);
}

// Replaces the first occurrence only. When `from` is absent the expectation fails, and replace()
// then throws std::out_of_range because npos lies past the end.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Upper-case tags, unquoted and single-quoted attributes, doubled spaces and an entity make a
// normalising serialiser give different text from one that keeps the source bytes.
const std::string source =
    "<DIV  CLASS=page>Top text <P>Hello&nbsp;<a class=x  href='https://shop.example/a?b=1'>Shop</a>"
    "<br><a href=\"mailto:a@b.example\">mail</a> <a href=\"#top\">top</a></P>\n"
    "<div><A HREF=\"https://other.example/\">Other</A></div></DIV>";

TEST(RawHtml, ByVersion)
{
    for (uint64_t version : {23, 24, 25})
    {
        MoveShop modifier;
        auto changed = raw(version, source)->modifyLink(modifier);
        ASSERT_NE(changed, nullptr) << version;
        EXPECT_EQ(changed->version(), version);
        // Mail and fragment links are never offered. The label is the link's text, which only libxml2's nodes give.
        std::vector<std::string> offered = {"Shop https://shop.example/a?b=1", "Other https://other.example/"};
        if (version >= 24) offered = {" https://shop.example/a?b=1", " https://other.example/"};
        EXPECT_EQ(modifier.offered, offered) << version;
        std::string html = changed->html();
        if (version == 23)
            // libxml2's serialisation of the top-level elements.
            EXPECT_EQ(html,
                      "<div class=\"page\">Top text <p>Hello\xC2\xA0<a class=\"x\" href=\"https://new.example/a?b=1\">"
                      "Shop</a><br/><a href=\"mailto:a@b.example\">mail</a> <a href=\"#top\">top</a></p>\n"
                      "<div><a href=\"https://other.example/\">Other</a></div></div>")
                << version;
        else
            // Every byte kept but the rewritten start tag.
            EXPECT_EQ(html, replaced(source, "<a class=x  href='https://shop.example/a?b=1'>",
                                     "<a class=\"x\" href=\"https://new.example/a?b=1\">"))
                << version;
    }
}

// A comment counts as conditional only with both its condition and its end marker; otherwise the
// link inside must be neither offered nor rewritten.
TEST(RawHtml, ConditionalComments)
{
    struct Case
    {
        const char *what;
        std::string html;
        std::string expected;
    } cases[] = {
        {"a link inside a conditional comment",
         "<p>x</p><!--[if mso]><a href=\"https://shop.example/o\">Outlook</a><![endif]-->",
         "<p>x</p><!--[if mso]><a href=\"https://new.example/o\">Outlook</a><![endif]-->"},
        {"an ordinary comment is left alone",
         "<a href=\"https://shop.example/p\">P</a><!-- <a href=\"https://shop.example/c\">c</a> -->",
         "<a href=\"https://new.example/p\">P</a><!-- <a href=\"https://shop.example/c\">c</a> -->"},
        {"a comment with only the condition is left alone",
         "<a href=\"https://shop.example/p\">P</a><!--[if mso]><a href=\"https://shop.example/c\">c</a>-->",
         "<a href=\"https://new.example/p\">P</a><!--[if mso]><a href=\"https://shop.example/c\">c</a>-->"},
        {"text after the end marker is not repeated",
         "<!--[if gte mso 9]><a href=\"https://shop.example/o\">O</a><![endif]]>x-->",
         "<!--[if gte mso 9]><a href=\"https://new.example/o\">O</a><![endif]]>x-->"},
    };
    for (uint64_t version : {24, 25})
        for (const auto &test : cases)
        {
            MoveShop modifier;
            auto changed = raw(version, test.html)->modifyLink(modifier);
            ASSERT_NE(changed, nullptr) << test.what;
            EXPECT_EQ(changed->html(), test.expected) << test.what << ", version " << version;
        }
    // libxml2 documents: the comment keeps its condition and end marker byte for byte.
    MoveShop modifier;
    auto changed =
        raw(20, "<div><!--[if mso]><a href=\"https://shop.example/o\">O</a><![endif]--></div>")->modifyLink(modifier);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->html(), "<div><!--[if mso]><a href=\"https://new.example/o\">O</a><![endif]--></div>");
}

TEST(RawHtml, NothingChanged)
{
    const std::string html = "<p><a href=\"https://other.example/\">o</a></p>"
                             "<!--[if mso]><a href=\"https://other.example/m\">m</a><![endif]-->";
    for (uint64_t version : {23, 24, 25})
    {
        auto document = raw(version, html);
        // Taken before the modifiers run, so the last check can show that calls answered with null
        // left the document alone.
        std::string before = document->html();
        MoveShop links;
        EXPECT_EQ(document->modifyLink(links), nullptr) << version;
        EXPECT_EQ(links.offered.size(), 2u) << "the comment's link was offered too, version " << version;
        // A plain Modifier is neither a link nor an image modifier, so it changes nothing and the
        // answer is null.
        Modifier neither;
        EXPECT_EQ(document->modify(neither), nullptr) << version;
        SwapImage images;
        EXPECT_EQ(document->modify(images), nullptr) << version;
        EXPECT_EQ(document->html(), before) << "the original never changes, version " << version;
    }
}

TEST(RawHtml, Images)
{
    const std::string html = "<p><img src=\"b.png\" alt=\"b\"><img src=\"a.png\" alt=\"a\"></p>"
                             "<a href=\"https://shop.example/i\"><img src=\"a.png\"></a>";
    for (uint64_t version : {23, 24, 25})
    {
        auto document = raw(version, html);
        SwapImage images;
        auto changed = document->modify(images);
        ASSERT_NE(changed, nullptr) << version;
        std::string out = changed->html();
        EXPECT_NE(out.find("src=\"b.png\""), std::string::npos) << out;
        // Two images use a.png, one of them inside the link, so finding none left proves that both
        // were swapped.
        EXPECT_EQ(out.find("a.png"), std::string::npos) << out;
        EXPECT_NE(out.find("https://shop.example/i"), std::string::npos) << "links untouched: " << out;
        // An image and link modifier does both, the links on the changed copy.
        Both both;
        auto all = document->modify(both);
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(all->html().find("a.png"), std::string::npos);
        EXPECT_NE(all->html().find("https://new.example/i"), std::string::npos) << all->html();
        // Both modify() calls worked on copies: the new source must not show up in the document
        // they started from.
        EXPECT_EQ(document->html().find("cid:a"), std::string::npos);
    }
}

TEST(RawHtml, Wrap)
{
    // The pointer from get() lasts only as long as the temporary that wrap() returns, which is
    // until the end of this statement and so long enough for the cast.
    EXPECT_NE(dynamic_cast<HyperText::DomDocumentWrapper *>(RawHtml::wrap(23, "<p>").get()), nullptr);
    EXPECT_NE(dynamic_cast<HyperText::MyHtmlFragmentWrapper *>(RawHtml::wrap(24, "<p>").get()), nullptr);
    EXPECT_NE(dynamic_cast<HyperText::MyHtmlDocumentWrapper *>(RawHtml::wrap(25, "<p>").get()), nullptr);
    // The conversion gives 2^64-1, which is above 25 and so takes the same class as version 25.
    EXPECT_NE(dynamic_cast<HyperText::MyHtmlDocumentWrapper *>(RawHtml::wrap(uint64_t(-1), "<p>").get()), nullptr)
        << "a negative version is the newest";
}

} // namespace

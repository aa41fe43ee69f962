// HTML blocks, columns and containers, rendered through whole documents; pictures come from memory.
#include "responsive/columns.h"
#include "responsive/document.h"
#include "responsive/helpers.h"
#include "responsive/htmlblock.h"
#include "responsive/implementation.h"
#include "responsive/modifier.h"
#include "responsive/pagehelpers.h"
#include "responsive/resources.h"
#include "responsive/result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Norvander;
using namespace Norvander::Responsive;
using ResponsiveTest::documentOf;
using ResponsiveTest::errorOf;
using ResponsiveTest::html;
using ResponsiveTest::MemoryResources;
using ResponsiveTest::parse;
using ResponsiveTest::png;
using ResponsiveTest::Rendered;

namespace
{

// Renders the document as a complete MIME message and hands back its text and errors together, as
// the html() helper does for a page.
Rendered message(const Document &document, Resources &resources, unsigned flags)
{
    Rendered out;
    // The callback writes to a local variable by reference, so the result is only right because it
    // has run by the time mimeString() returns.
    document.mimeString(
        &resources,
        [&out](std::string &&text, const auto &errors)
        {
            out.text = std::move(text);
            out.errors.assign(errors.begin(), errors.end());
        },
        flags);
    return out;
}

// The search restarts one character after a match, so overlapping matches count as well: "aa" is
// found twice in "aaa".
size_t occurrences(const std::string &text, const std::string &what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

/// The content of the first block cell: what follows its start tag up to the expander.
std::string cellContent(const std::string &page)
{
    // The last wrapper cell of the first row encloses the block when the document starts with a
    // plain block. The bracketed text makes a page without rows readable in a failure message.
    size_t at = page.find("<td class=\"wrapper last\">");
    if (at == std::string::npos) return "(no row)";
    size_t start = page.find("<td width=", at);
    // The start tag is taken to end at the first closing bracket, so this works only while no
    // attribute value holds one.
    start = page.find('>', start) + 1;
    return page.substr(start, page.find("</td><!--[if !mso]>", start) - start);
}

// Returns the start tag of the cell whose content cellContent() returns, closing bracket included,
// so that tests can look at its inline style.
std::string cellTag(const std::string &page)
{
    size_t at = page.find("<td class=\"wrapper last\">");
    if (at == std::string::npos) return "(no row)";
    size_t start = page.find("<td width=", at);
    return page.substr(start, page.find('>', start) + 1 - start);
}

/// Rewrites every link it is offered.
class Rewriter : public LinkModifier
{
public:
    // Each link gets the same address, so a test recognises a rewritten link without knowing the
    // old one.
    void replaceLink(Link &link) override { link.url("https://changed.example/"); }
};

// Builds a single block in the context of an empty document. The version matters because it
// decides, for example, which HTML parser the block uses.
Element::Pointer blockOf(const std::string &json, int version = 28)
{
    // Entries are never removed, so the document behind a block lives until the program ends and a
    // test may keep the block as long as it likes.
    static std::vector<std::shared_ptr<const DocumentImplementation>> documents;
    documents.push_back(std::make_shared<const DocumentImplementation>(
        parse(R"({"content":{},"version":)" + std::to_string(version) + "}")));
    return Element::create(documents.back()->readOnly(), parse(json));
}

TEST(Html, Content)
{
    // No files are registered here; a row whose url were fetched would show up in the request
    // counter checked after the loop.
    MemoryResources resources;
    struct Case
    {
        const char *what;
        int version;
        const char *block;
        // The expected content is compared in full, so markup added by a parser counts: at version
        // 23 loose text comes back inside a paragraph, at 24 it does not.
        std::string content;
    } cases[] = {
        {"content beats url", 28, R"({"type":"html","content":"<p>x</p>","url":"http://127.0.0.1:9/x"})", "<p>x</p>"},
        {"source without content", 28, R"({"type":"html","source":"<b>s</b>","url":"http://127.0.0.1:9/x"})",
         "<b>s</b>"},
        {"libxml2 up to 23 (which puts loose text into a paragraph)", 23, R"({"type":"html","content":"a<i>b</i>"})",
         "<p>a<i>b</i></p>"},
        {"a myhtml fragment from 24", 24, R"({"type":"html","content":"a<i>b</i>"})", "a<i>b</i>"},
        {"the font on the cell", 28, R"({"type":"html","content":"<p>f</p>","font":{"size":"9px"}})", "<p>f</p>"},
        {"an empty url writes the empty content", 28, R"({"type":"html","url":""})", ""},
    };
    for (const auto &test : cases)
    {
        Rendered page = html(Document(parse(documentOf(test.block, test.version))), resources);
        // Comparing with an empty list, instead of asking whether the list is empty, makes a
        // failure print the errors themselves.
        EXPECT_EQ(page.errors, std::vector<std::string>{}) << test.what;
        EXPECT_EQ(cellContent(page.text), test.content) << test.what;
    }
    EXPECT_EQ(resources.asked, 0u) << "nothing downloaded";

    // version 14 pads the cell; a "text" block is an HTML block there
    std::string old = html(Document(parse(documentOf(R"({"type":"text","content":"<u>t</u>"})", 14))), resources).text;
    EXPECT_NE(cellTag(old).find("padding-left:10px;padding-right:10px;"), std::string::npos) << cellTag(old);
    EXPECT_EQ(cellContent(old), "<u>t</u>");
    // Versions 14 and 15 are the two sides of the boundary: the same content is padded in the
    // former and not in the latter.
    std::string newer =
        html(Document(parse(documentOf(R"({"type":"html","content":"<u>t</u>"})", 15))), resources).text;
    EXPECT_EQ(cellTag(newer).find("padding-left:10px"), std::string::npos) << cellTag(newer);
    // The font setting ends up in the style of the cell; the table row above with the same setting
    // shows that the content itself stays as it was.
    EXPECT_NE(
        cellTag(
            html(Document(parse(documentOf(R"({"type":"html","content":"x","font":{"size":"9px"}})"))), resources).text)
            .find("font-size:9px"),
        std::string::npos);

    // version 23 without content has no tree
    Rendered empty = html(Document(parse(documentOf(R"({"type":"html","content":""})", 23))), resources);
    // The message ends with the content that could not be parsed. That is empty here, which leaves
    // the blank after the colon.
    EXPECT_EQ(empty.errors, std::vector<std::string>{"HTML: Unable to parse HTML content: "});
}

// Follows one document through a plain page, a message with embedded images and a page again. The
// request counter runs on through the renderings, so the order of these steps is part of the
// expected numbers.
TEST(Html, DownloadsAndEmbedding)
{
    MemoryResources resources;
    resources.files["http://i.example/a.png"] = png(10, 10);
    resources.files["http://i.example/b.png"] = png(20, 20);
    // The length is given because construction from a plain literal would stop at the zero byte.
    // 45 bytes come before it, so the stored string runs on past it and shows that the block cuts
    // it there.
    resources.files["http://h.example/page"] = std::string("<p>got <img src=\"http://i.example/b.png\"></p>\0tail", 49);
    Document document(parse(documentOf(
        R"({"type":"html","content":"<img src=\"http://i.example/a.png\"><img src=\"http://i.example/a.png\"><img src=\"http://i.example/b.png\">"},
           {"type":"html","url":"http://h.example/page"})")));

    // without 0x04 nothing but the page is downloaded and the sources stay
    Rendered plain = html(document, resources);
    // The single request is for the page of the second block.
    EXPECT_EQ(resources.asked, 1u);
    EXPECT_EQ(occurrences(plain.text, "src=\"http://i.example/a.png\""), 2u);
    EXPECT_NE(plain.text.find("<p>got <img src=\"http://i.example/b.png\"></p>"), std::string::npos)
        << "downloaded HTML ends at its zero byte";

    // with it, equal sources share one identifier and the message one part per identifier
    Rendered mail = message(document, resources, Flags::embedImages);
    EXPECT_EQ(mail.errors, std::vector<std::string>{});
    // One request from the plain rendering, one for the page again, three for the images of the
    // first block and one for the image in the page. Equal sources are thus requested again,
    // although they share an identifier.
    EXPECT_EQ(resources.asked, 1u + 1u + 3u + 1u);
    // The four image tags use two different sources, hence two parts but four references to them.
    EXPECT_EQ(occurrences(mail.text, "Content-ID: "), 2u) << mail.text;
    // The HTML part is quoted-printable, where an equals sign is written as =3D, so the search has
    // to use that form.
    EXPECT_EQ(occurrences(mail.text, "src=3D\"cid:"), 4u);
    EXPECT_EQ(occurrences(mail.text, "i.example"), 0u) << "every source is a cid: URL";

    // the block keeps its own sources for the next rendering
    EXPECT_EQ(occurrences(html(document, resources).text, "src=\"http://i.example/a.png\""), 2u);
    EXPECT_EQ(document.json().get("content").get("blocks").get(0).get("content").str().find("cid:"), std::string::npos);

    // failures
    Document failing(parse(documentOf(R"({"type":"html","content":"<img src=\"http://i.example/none.png\">"},
                                         {"type":"html","url":"http://h.example/none"})")));
    // Both errors arrive from one rendering, in block order: a failing image doesn't keep the next
    // block from being tried.
    EXPECT_EQ(message(failing, resources, Flags::embedImages).errors,
              (std::vector<std::string>{"HTML: Unable to retrieve image http://i.example/none.png",
                                        "HTML: Unable to retrieve content http://h.example/none"}));
}

TEST(Html, LinksImagesAndJson)
{
    Rewriter rewriter;
    struct Case
    {
        const char *what;
        int version;
        // This text is pasted into a JSON string below, so its quotes are already escaped; the
        // expected text is compared with the decoded content and has plain quotes.
        const char *content;
        const char *expected; // null: unchanged
    } cases[] = {
        {"an anchor", 28, R"(<a href=\"https://a.example/\">a</a>)", R"(<a href="https://changed.example/">a</a>)"},
        {"inside a conditional comment, markers kept", 28,
         R"(<!--[if mso]><table><tr><td><a href=\"https://a.example/\">o</a></td></tr></table><![endif]-->)",
         R"(<!--[if mso]><table><tr><td><a href="https://changed.example/">o</a></td></tr></table><![endif]-->)"},
        {"inside a conditional comment with libxml2", 23,
         R"(<div><!--[if mso]><a href=\"https://a.example/\">o</a><![endif]--></div>)",
         R"(<div><!--[if mso]><a href="https://changed.example/">o</a><![endif]--></div>)"},
        {"a comment with only ]> stays", 28, R"(<!-- x]><a href=\"https://a.example/\">o</a> -->)", nullptr},
        {"mailto is not rewritten", 28, R"(<a href=\"mailto:a@example.com\">m</a>)", nullptr},
    };
    for (const auto &test : cases)
    {
        auto block = blockOf(std::string(R"({"type":"html","content":")") + test.content + "\"}", test.version);
        // A null result means that the modifier changed nothing. Otherwise the result is a new
        // block and the one it was called on is untouched.
        auto changed = block->modifyLink(rewriter);
        if (test.expected == nullptr)
        {
            EXPECT_EQ(changed, nullptr) << test.what;
            continue;
        }
        // An assertion that ends the test is needed here, since the next line dereferences the
        // pointer.
        ASSERT_NE(changed, nullptr) << test.what;
        std::string content = changed->json().get("content").str();
        // Only the expected piece has to occur, so markup around it doesn't matter.
        EXPECT_NE(content.find(test.expected), std::string::npos) << test.what << ": " << content;
        EXPECT_EQ(block->json().get("content").str().find("changed"), std::string::npos) << "the source block stays";
    }

    auto two = blockOf(R"({"type":"html","content":"<p>t <img src=\"a\"> <b><img src=\"b\"></b></p>"})");
    // One image is a child of the paragraph and one sits deeper in the bold tag, so the count
    // covers nested tags.
    EXPECT_EQ(two->images(), 2);
    EXPECT_EQ(blockOf(R"({"type":"html","content":""})", 23)->images(), 0) << "no tree";
    // With empty content at version 23 there is no tree to walk, so a modifier finds no link and
    // reports no change.
    EXPECT_EQ(blockOf(R"({"type":"html","content":""})", 23)->modifyLink(rewriter), nullptr);
    // Without data the url comes back as its template, with the variable still in it.
    EXPECT_EQ(blockOf(R"({"type":"html","url":"https://u.example/{$a}"})")->json().get("url").str(),
              "https://u.example/{$a}");
    EXPECT_EQ(blockOf(R"({"type":"html","content":"","x":1})", 23)->json().get("content").str(), "")
        << "the stored content without a tree";
}

/// "<wrapper class>|<column class>|<width>" per column of the page.
std::vector<std::string> layout(const std::string &page)
{
    // Walks through the wrapper cells in page order and cuts out the three values by position, so
    // it depends on the exact order of the attributes as written.
    std::vector<std::string> found;
    // <td class="wrapper[ last]"><table class="..."[ style]><tr><td width="N">
    for (size_t at = page.find("<td class=\"wrapper"); at != std::string::npos;
         at = page.find("<td class=\"wrapper", at + 1))
    {
        // 11 is the length of the cell tag up to and including the opening quote of its class, so
        // open is the first character of the class.
        size_t open = at + 11, close = page.find('"', open);
        std::string wrapper = page.substr(open, close - open);
        size_t table = page.find("<table class=\"", close);
        // The table must follow the wrapper's closing quote and bracket directly. Wrapper cells
        // that hold something else, such as those of ordinary blocks, are skipped.
        if (table != close + 2) continue;
        // 14 is the length of the table tag up to its class value; the 11 below is that of the
        // cell tag up to its width.
        open = table + 14;
        close = page.find('"', open);
        std::string size = page.substr(open, close - open);
        open = page.find("<td width=\"", close) + 11;
        std::string width = page.substr(open, page.find('"', open) - open);
        found.push_back(wrapper + "|" + size + "|" + width);
    }
    return found;
}

// Each row gives a columns block and the cells it must produce. A column without a size gets 12
// divided by the number of columns, rounded down, and the expected widths are 50 times the size
// less 20.
TEST(Columns, Grid)
{
    MemoryResources resources;
    auto columns = [](const std::string &entries) { return R"({"type":"columns","columns":[)" + entries + "]}"; };
    struct Case
    {
        const char *what;
        std::string block;
        // For example, three columns get size 4 and width 180. Of two columns the one without a
        // size gets 6 even if the other takes 12. Sizes 0 and 13 use the class for twelve, but
        // their widths follow the number: -20 and 630.
        std::vector<std::string> layout;
    } cases[] = {
        {"three without size",
         columns("{},{},{}"),
         {"wrapper|four columns|180", "wrapper|four columns|180", "wrapper last|four columns|180"}},
        {"five: 12 / 5 rounded down",
         columns("{},{},{},{},{}"),
         {"wrapper|two columns|80", "wrapper|two columns|80", "wrapper|two columns|80", "wrapper|two columns|80",
          "wrapper last|two columns|80"}},
        {"size 12 of two",
         columns(R"({"size":12},{})"),
         {"wrapper|twelve columns|580", "wrapper last|six columns|280"}},
        {"size 0 and 13",
         columns(R"({"size":0},{"size":13})"),
         {"wrapper|twelve columns|-20", "wrapper last|twelve columns|630"}},
        {"sizes as a string, a fraction and true",
         columns(R"({"size":"6"},{"size":2.7},{"size":true})"),
         {"wrapper|six columns|280", "wrapper|two columns|80", "wrapper last|one column|30"}},
        {"twelve", columns("{},{},{},{},{},{},{},{},{},{},{},{}"),
         std::vector<std::string>(11, "wrapper|one column|30")},
        {"thirteen give none", columns("{},{},{},{},{},{},{},{},{},{},{},{},{}"), {}},
    };
    // The row for twelve columns was built from eleven equal entries; the last column has another
    // wrapper class and is added here. The index 5 must be adapted when a row is inserted before
    // it.
    cases[5].layout.push_back("wrapper last|one column|30");
    for (const auto &test : cases)
    {
        Document document(parse(documentOf(test.block)));
        Rendered page = html(document, resources);
        EXPECT_EQ(page.errors, std::vector<std::string>{}) << test.what;
        EXPECT_EQ(layout(page.text), test.layout) << test.what;
    }
    // Twelve grid units can't give thirteen columns one each, so nothing is laid out, yet the JSON
    // must still return each entry, the last one with its member.
    Document thirteen(parse(documentOf(columns("{},{},{},{},{},{},{},{},{},{},{},{},{\"x\":1}"))));
    EXPECT_EQ(thirteen.json().get("content").get("blocks").get(0).get("columns").size(), 13u) << "the JSON is kept";
    EXPECT_NE(html(thirteen, resources).text.find("<table class=\"row\"><tr></tr></table>"), std::string::npos)
        << "an empty row";

    // an empty column writes its table, width cell, comments and expander; an empty container nothing
    std::string empty =
        html(Document(parse(documentOf(columns(R"({"size":6,"background":{"color":"red"}})")))), resources).text;
    // Matching the whole run of tags at once also proves their order. Size 6 gives the width 280,
    // and the background goes to the column's table.
    EXPECT_NE(empty.find("<td class=\"wrapper last\"><table class=\"six columns\" style=\"background-color:red;\"><tr>"
                         "<td width=\"280\"></td><!--[if !mso]><!-- --><td class=\"expander\"></td><!--<![endif]-->"
                         "</tr></table></td>"),
              std::string::npos)
        << empty;
    std::string none = html(Document(parse(documentOf(R"({"type":"container"})"))), resources).text;
    // A container without blocks must not leave even an empty row behind.
    EXPECT_EQ(none.find("class=\"row\""), std::string::npos);
}

// Renders one nested document in several ways: columns in a top-level container are allowed,
// columns anywhere inside another column are not. Block lists are given both as "blocks" and as
// "rows".
TEST(Columns, BlocksInColumnsAndContainers)
{
    MemoryResources resources;
    // The same block is placed in a column and in the top-level container, so each of the two has
    // to apply the visibility rule itself.
    const char *mailOnly = R"({"type":"text","content":"mail","visibility":{"client":"mailonly"}})";
    std::string json = documentOf(
        std::string(R"({"type":"columns","columns":[{"blocks":[{"type":"text","content":"one"},)") +
        R"({"type":"columns","columns":[{}]},{"type":"container","blocks":[{"type":"columns","columns":[{}]}]},)" +
        mailOnly + R"(]},{"rows":[{"type":"text","content":"two"}]}]},)" +
        R"({"type":"container","rows":[{"type":"columns","columns":[{},{}]},)" + mailOnly + "]}");
    Document document(parse(json));
    // Five cells are expected from this page: two for the outer columns, two for the columns in
    // the top-level container and one for its mail-only text.
    std::string mail = html(document, resources).text;
    // the last is the row of the mail-only text of the container
    EXPECT_EQ(layout(mail), (std::vector<std::string>{"wrapper|six columns|280", "wrapper last|six columns|280",
                                                      "wrapper|six columns|280", "wrapper last|six columns|280",
                                                      "wrapper last|twelve columns|580"}))
        << "columns in a column are dropped, also inside a container there; a top-level container keeps them";
    EXPECT_EQ(occurrences(mail, ">mail<"), 2u);
    EXPECT_NE(mail.find(">one<"), std::string::npos);
    EXPECT_NE(mail.find(">two<"), std::string::npos) << "a column's \"rows\"";
    EXPECT_EQ(occurrences(html(document, resources, Flags::noInlining | Flags::webVersion).text, ">mail<"), 0u)
        << "mail-only blocks leave the web version, in a column and in a container";

    // The element list needs the read-only part of a document as context, so one is built from the
    // same JSON.
    auto implementation = std::make_shared<const DocumentImplementation>(parse(json));
    Elements elements(implementation->readOnly(), parse(json).get("content"));
    // Two blocks are at the top. The first column adds three, its nested columns being dropped,
    // and the second adds one. Blocks inside a container are not counted, so the three texts are
    // "one", "mail" and "two".
    EXPECT_EQ(elements.count(), 2u + 4u) << "the blocks directly inside the columns are counted";
    EXPECT_EQ(elements.count("text"), 3u);

    JSON::Value written = document.json().get("content").get("blocks");
    EXPECT_EQ(written.get(1).get("rows").size(), 2u) << "\"rows\" kept beside \"blocks\"";
    EXPECT_EQ(written.get(1).get("blocks").size(), 2u);
    // The source has four blocks in this column; the nested columns block is left out when the
    // JSON is written.
    EXPECT_EQ(written.get(0).get("columns").get(0).get("blocks").size(), 3u) << "without the nested columns";

    // a device rule on a container adds no class; the row of a container must never be asked for
    std::string mobile =
        html(Document(parse(
                 documentOf(R"({"type":"container","visibility":{"device":"mobile"},"blocks":[{"type":"spacer"}]})"))),
             resources)
            .text;
    // The search starts at the body, so that a style rule in the head naming this class can't
    // match.
    EXPECT_EQ(mobile.find("show-for-small", mobile.find("<body")), std::string::npos);
    auto container = blockOf(R"({"type":"container"})");
    auto generator = container->prepare(&resources, 0);
    // Calling row() directly must throw: a container has no row of its own and puts out its blocks
    // through another method.
    EXPECT_EQ(errorOf(
                  [&]
                  {
                      Html::Dom::Document page = emptyPage();
                      HtmlTag element(page);
                      generator->row(element);
                  }),
              "You shouldn't call row on this class!!! You should be calling outerrow!");
}

TEST(Columns, ImagesCompileAndPersonalise)
{
    auto columns = blockOf(R"({"type":"columns","columns":[{"blocks":[{"type":"image"},{"type":"html",
        "content":"<img src=\"a\">"}]},{"blocks":[{"type":"text","content":"{$x"},{"type":"image"}]}]})");
    EXPECT_EQ(columns->images(), 3);
    // The unclosed "{$x" can't be compiled. With true the failure is returned as false, with false
    // it is thrown as an error.
    EXPECT_FALSE(columns->compile(true));
    EXPECT_EQ(errorOf([&] { columns->compile(false); }).find("Personalization: "), 0u);
    auto container = blockOf(R"({"type":"container","blocks":[{"type":"image"},{"type":"text","content":"{$x"}]})");
    // Unlike columns, which counted three images in their blocks above, a container reports none
    // for the image block it holds.
    EXPECT_EQ(container->images(), 0);
    EXPECT_TRUE(container->compile(false));

    // Even without data a new block is returned. It shares the read-only part with its source, for
    // the block itself and for the columns in it, so nothing fixed is parsed again.
    auto personal = columns->personalize(nullptr);
    ASSERT_NE(personal, nullptr);
    EXPECT_EQ(personal->readOnly(), columns->readOnly());
    EXPECT_EQ(static_cast<const Columns &>(*personal).columns()[0]->readOnly(),
              static_cast<const Columns &>(*columns).columns()[0]->readOnly());

    Rewriter rewriter;
    auto linked = blockOf(R"({"type":"container","blocks":[{"type":"link","link":"https://a.example/"}]})");
    // The change is deep inside the container, so a new container must be built around the new
    // link block while the old one stays as it is.
    auto modified = linked->modify(rewriter);
    ASSERT_NE(modified, nullptr);
    EXPECT_NE(modified, linked);
    // The link was given as a plain string and comes back as an object with a "url" member.
    EXPECT_EQ(modified->json().get("blocks").get(0).get("link").get("url").str(), "https://changed.example/");
    int expanded = 0;
    // The callback receives the container as a whole, once, and not the blocks in it.
    linked->expand(nullptr,
                   [&](Element::Pointer &&element)
                   {
                       ++expanded;
                       EXPECT_STREQ(element->type(), "container");
                   });
    EXPECT_EQ(expanded, 1);
}

} // namespace

namespace
{

/// Points every image at one address.
class Repointer : public ImageModifier
{
public:
    void replaceImage(Image &image) override
    {
        // An image whose source is "keep" is left alone, which lets a test provoke the case
        // without any change. strcmp() needs a real string, so the images used with this modifier
        // all have a source.
        if (strcmp(image.attribute("src"), "keep") != 0) image.attribute("src", "https://new.example/x.png");
    }
};

TEST(Images, Modifiers)
{
    Repointer repointer;
    auto image = blockOf(R"({"type":"image","source":"https://old.example/a.png","alt":"A","width":300})");
    auto changed = image->modifyImage(repointer);
    ASSERT_NE(changed, nullptr);
    EXPECT_STREQ(changed->type(), "image");
    // The address was given as "source" but the new block writes it as "src".
    EXPECT_EQ(changed->json().get("src").str(), "https://new.example/x.png");
    EXPECT_EQ(changed->json().get("width").str(), "300") << "the other members stay";
    EXPECT_EQ(image->json().get("src").str(), "https://old.example/a.png");
    // No image was changed, so no new block is made and the result is null.
    EXPECT_EQ(blockOf(R"({"type":"image","src":"keep"})")->modifyImage(repointer), nullptr);

    // One changed image is enough for a new block, and the other keeps its source. The variable
    // hides the html() helper for the rest of this test.
    auto html = blockOf(R"({"type":"html","content":"<p><img src=\"a\"><img src=\"keep\"></p>"})");
    auto rewritten = html->modifyImage(repointer);
    ASSERT_NE(rewritten, nullptr);
    std::string content = rewritten->json().get("content").str();
    EXPECT_NE(content.find("<img src=\"https://new.example/x.png\"><img src=\"keep\">"), std::string::npos) << content;
    EXPECT_EQ(blockOf(R"({"type":"html","content":"<img src=\"keep\">"})")->modifyImage(repointer), nullptr);

    // an image link has no label and the block's own settings run after the modifier
    Rewriter rewriter;
    // An image's link goes through the link modifier too, and is written back as an object
    // although it was given as a string.
    auto linked = blockOf(R"({"type":"image","src":"s","link":"https://a.example/"})")->modifyLink(rewriter);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->json().get("link").get("url").str(), "https://changed.example/");
}

} // namespace

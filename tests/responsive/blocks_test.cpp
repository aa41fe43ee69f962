// The blocks of text, headings, links, buttons, spacers and separators, rendered through whole documents.
#include "responsive/blockgenerator.h"
#include "responsive/buttonblock.h"
#include "responsive/document.h"
#include "responsive/headingblock.h"
#include "responsive/helpers.h"
#include "responsive/linkblock.h"
#include "responsive/linkcontainer.h"
#include "responsive/resources.h"
#include "responsive/textblock.h"

#include "mail/message.h"
#include "mime/object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Norvander;
using namespace Norvander::Responsive;
using ResponsiveTest::errorOf;
using ResponsiveTest::parse;

namespace
{

/// A document of these blocks (JSON texts joined by commas) in the given version.
std::string documentOf(const std::string &blocks, int version = 28, const std::string &extra = "")
{
    // The blocks go into the array as they are, so one text may hold several, joined by commas.
    // The extra text lands behind the content at the top level of the document and has to start
    // with a comma.
    return R"({"subject":"s","from":"a@example.com","version":)" + std::to_string(version) +
           R"(,"content":{"blocks":[)" + blocks + "]}" + extra + "}";
}

/// MIME writes every line end as CR LF.
std::string lineFeeds(std::string text)
{
    std::string out;
    // A carriage return before a line feed is dropped, and one standing alone becomes a line feed.
    // "a\r\r\nb" thus gives "a\n\nb": the first return stands alone, the second belongs to the
    // line feed. Both sides of a comparison pass through here, so a lone return in a text block
    // makes no difference.
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\r')
            out += text[i];
        else if (i + 1 == text.size() || text[i + 1] != '\n')
            out += '\n';
    }
    return out;
}

/// The page through the synchronous html(), checked against the HTML part of mimeString().
std::string page(const Document &document, unsigned flags = Flags::noInlining)
{
    // Renders the document twice, once directly and once as a whole message, with the same flags.
    // Every test that gets its page here therefore checks both paths as well.
    std::string html = document.html(Restrictions(), flags);
    std::string message = document.mimeString(Restrictions(), flags);
    // Declared after the message text and before the mail, so each object is destroyed before the
    // one it was built from.
    Mime::Object tree(message.data(), message.size());
    Mail::Message mail(&tree);
    // A fatal assertion can't be used in a function that returns a value, hence the separate test
    // for null below.
    EXPECT_NE(mail.html(), nullptr) << message.substr(0, 500);
    if (mail.html() != nullptr)
    {
        EXPECT_EQ(lineFeeds(mail.html()), lineFeeds(html)) << "html() and mimeString() differ";
    }
    return html;
}

std::string page(const std::string &json, unsigned flags = Flags::noInlining)
{
    return page(Document(parse(json)), flags);
}

/// The content cell of every block row, its start tag included (up to the expander).
std::vector<std::string> cells(const std::string &html)
{
    std::vector<std::string> found;
    // Each block row has one wrapper cell, which serves as the marker. The search goes on one
    // character behind the last match.
    for (size_t at = html.find("<td class=\"wrapper last\">"); at != std::string::npos;
         at = html.find("<td class=\"wrapper last\">", at + 1))
    {
        // The first "<tr>" behind the wrapper belongs to the columns table, and 4 is its length,
        // so the text starts at the content cell.
        size_t start = html.find("<tr>", at) + 4;
        // Tables inside the content close cells of their own. Looking for the closing tag together
        // with the conditional comment of the expander finds the end of the content cell itself.
        size_t end = html.find("</td><!--[if !mso]>", start);
        found.push_back(html.substr(start, end - start));
    }
    return found;
}

/// The content of the one block's cell, without the cell's start tag.
std::string content(const Document &document, unsigned flags = Flags::noInlining)
{
    std::vector<std::string> all = cells(page(document, flags));
    EXPECT_EQ(all.size(), 1u);
    // Gives a text that matches no expected content, so that the calling test fails with a
    // readable message instead of reading an empty list.
    if (all.empty()) return "(no row)";
    // Cuts behind the first ">", which works as long as no attribute value of the cell contains
    // that character.
    return all[0].substr(all[0].find('>') + 1);
}

std::string content(const std::string &json, unsigned flags = Flags::noInlining)
{
    return content(Document(parse(json)), flags);
}

/// The start tag of the block's content cell.
std::string cellTag(const std::string &json, unsigned flags = Flags::noInlining)
{
    std::vector<std::string> all = cells(page(json, flags));
    // Adds no failure of its own; the placeholder makes the caller's comparison fail.
    if (all.size() != 1) return "(no row)";
    return all[0].substr(0, all[0].find('>') + 1);
}

// The paddings of a content cell without margin or padding, in the name order in which styles are
// written.
const std::string frame = "padding-bottom:0px;padding-left:0px;padding-right:0px;padding-top:0px;";

std::shared_ptr<const DocumentImplementation> implementationOf(const std::string &json)
{
    return std::make_shared<const DocumentImplementation>(parse(json));
}

/// One block made by the factory in a document of the version.
Element::Pointer blockOf(const std::string &json, int version = 28)
{
    // The list keeps every document until the program ends, so a block may be used after this call
    // whatever it still refers to in its document.
    static std::vector<std::shared_ptr<const DocumentImplementation>> documents;
    documents.push_back(implementationOf(R"({"content":{},"version":)" + std::to_string(version) + "}"));
    // The factory chooses the class from the type and the version of the document, which is why a
    // document is made even for a single block.
    return Element::create(documents.back()->readOnly(), parse(json));
}

// The line is as wide as the space left in the cell. In version 16 a margin of 20 leaves 580 - 40
// = 540, and paddings of 10 on the left and right leave 560 in version 28. A null colour falls
// back to #cccccc, while the css replaces the width and its null leaves the border width at 4px.
TEST(Separator, Lines)
{
    struct Case
    {
        const char *what;
        int version;
        const char *json;
        std::string cell;
        std::string content;
    } cases[] = {
        {"version 28: the cell style in name order", 28, R"({"type":"separator"})",
         "<td width=\"580\" style=\"" + frame + "\">",
         "<table class=\"fluid-separator\" width=\"580\" style=\"margin:0 auto;\"><tr><td class=\"separator\" "
         "style=\"border-top-color:#cccccc;border-top-style:solid;border-top-width:4px;width:580px!important;\">"
         "&nbsp;</td></tr></table>"},
        {"version 16: the margin is the padding", 16, R"({"type":"separator","margin":20})",
         "<td width=\"580\" style=\"padding-bottom:20px;padding-left:20px;padding-right:20px;padding-top:20px;\">",
         "<table class=\"fluid-separator\" width=\"540\" style=\"margin:0 auto;\"><tr><td class=\"separator\" "
         "style=\"border-top-color:#cccccc;border-top-style:solid;border-top-width:4px;width:540px!important;\">"
         "&nbsp;</td></tr></table>"},
        {"a height of text, a null colour, paddings of 10", 28,
         R"({"type":"separator","height":"2","color":null,"style":"dashed","padding":{"left":10,"right":10}})",
         "<td width=\"580\" style=\"padding-bottom:0px;padding-left:10px;padding-right:10px;padding-top:0px;\">",
         "<table class=\"fluid-separator\" width=\"560\" style=\"margin:0 auto;\"><tr><td class=\"separator\" "
         "style=\"border-top-color:#cccccc;border-top-style:dashed;border-top-width:2px;width:560px!important;\">"
         "&nbsp;</td></tr></table>"},
        {"css after the line, then attributes; a numeric colour as its text", 28,
         R"({"type":"separator","color":5,"css":{"width":"100%","border-top-width":null},"attributes":{"id":"s","class":"x"}})",
         "<td width=\"580\" style=\"" + frame + "\">",
         "<table class=\"fluid-separator\" width=\"580\" style=\"margin:0 auto;\"><tr><td class=\"x\" id=\"s\" "
         "style=\"border-top-color:5;border-top-style:solid;border-top-width:4px;width:100%;\">"
         "&nbsp;</td></tr></table>"},
    };
    for (const auto &test : cases)
    {
        std::vector<std::string> all = cells(page(documentOf(test.json, test.version)));
        // Stops here if the row is missing, because the next line reads the first element.
        ASSERT_EQ(all.size(), 1u) << test.what;
        EXPECT_EQ(all[0], test.cell + test.content) << test.what;
    }
}

// An absent height gives 50, but a null one counts as 0, and a negative number is written as it
// is. The attributes come after the height and replace it; the css replaces font-size and leaves
// line-height alone.
TEST(Spacer, Heights)
{
    struct Case
    {
        const char *what;
        const char *json;
        const char *content;
    } cases[] = {
        {"no height: 50", R"({"type":"spacer"})",
         "<table class=\"spacer\"><tr><td height=\"50\" style=\"font-size:0;line-height:0;\"> </td></tr></table>"},
        {"0", R"({"type":"spacer","height":0})",
         "<table class=\"spacer\"><tr><td height=\"0\" style=\"font-size:0;line-height:0;\"> </td></tr></table>"},
        {"null reads 0", R"({"type":"spacer","height":null})",
         "<table class=\"spacer\"><tr><td height=\"0\" style=\"font-size:0;line-height:0;\"> </td></tr></table>"},
        {"negative", R"({"type":"spacer","height":-5})",
         "<table class=\"spacer\"><tr><td height=\"-5\" style=\"font-size:0;line-height:0;\"> </td></tr></table>"},
        {"attributes, then css replacing font-size",
         R"({"type":"spacer","css":{"font-size":"1px"},"attributes":{"height":"3"}})",
         "<table class=\"spacer\"><tr><td height=\"3\" style=\"font-size:1px;line-height:0;\"> </td></tr></table>"},
    };
    for (const auto &test : cases)
        EXPECT_EQ(content(documentOf(test.json)), test.content) << test.what;

    // Inlined with flags 0: the expander cell of the row gets the sheet's properties.
    std::string html = page(documentOf(R"({"type":"spacer"})"), 0);
    size_t at = html.find("<td class=\"expander\"");
    // Fatal, because substr throws when it is given npos as its start.
    ASSERT_NE(at, std::string::npos);
    std::string expander = html.substr(at, html.find('>', at) - at);
    // Each property is looked for by itself, so the order in which the sheet's properties are
    // inlined does not matter.
    for (const char *property : {"padding:0!important;", "visibility:hidden;", "width:0;"})
        EXPECT_NE(expander.find(property), std::string::npos) << property << " in " << expander;
}

TEST(Blocks, TypeMarkersAndCachedGenerators)
{
    std::string html = page(documentOf(R"({"type":"separator"},{"type":"link"},{"type":"unsubscribe"},)"
                                       R"({"type":"webversion"},{"type":"spacer"},{"type":"heading"},{"type":"text"},)"
                                       R"({"type":"button"})"),
                            Flags::typeMarkers | Flags::noInlining);
    std::vector<std::string> types;
    // 11 is the length of the searched text, so the piece up to the next quote is the marker's
    // value.
    for (size_t at = html.find("data-type=\""); at != std::string::npos; at = html.find("data-type=\"", at + 1))
        types.push_back(html.substr(at + 11, html.find('"', at + 11) - at - 11));
    // Markers are not always the type from the JSON: the separator is marked "seperator", and
    // unsubscribe and webversion are both marked "link". The order is that of the blocks.
    EXPECT_EQ(types,
              (std::vector<std::string>{"seperator", "link", "link", "link", "spacer", "heading", "text", "button"}));

    // A spacer keeps the generator of its first flags; text and button blocks make one per call.
    for (const char *json : {R"({"type":"spacer"})", R"({"type":"heading"})", R"({"type":"link"})"})
    {
        auto block = blockOf(json);
        auto first = block->prepare(nullptr, Flags::typeMarkers);
        // The second call asks for flags 0 and still gets the first generator, with its type
        // markers. Whoever wants other flags needs another block, such as a personalised copy.
        EXPECT_EQ(block->prepare(nullptr, 0), first) << json;
        EXPECT_EQ(static_cast<const BlockGenerator &>(*first).flags(), Flags::typeMarkers) << json;
    }
    for (const char *json : {R"({"type":"text"})", R"({"type":"button"})"})
    {
        auto block = blockOf(json);
        // Both generators are alive during the comparison, so unequal pointers show that two
        // objects were made.
        EXPECT_NE(block->prepare(nullptr, 0), block->prepare(nullptr, 0)) << json;
    }
}

// The content is split at line feeds, with a break between the parts. "a\n\nb" has an empty part
// in the middle and so gets two breaks, while a line feed at the very end adds no part and no
// break.
TEST(Text, Lines)
{
    struct Case
    {
        const char *what;
        const char *json;
        const char *content;
    } cases[] = {
        {"two lines", R"({"type":"text","content":"one\ntwo"})", "one<br>two"},
        {"a trailing line feed adds nothing", R"({"type":"text","content":"one\n"})", "one"},
        {"two line feeds: two breaks around an empty text", R"({"type":"text","content":"a\n\nb"})", "a<br><br>b"},
        {"a carriage return stays in its line", R"({"type":"text","content":"a\r\nb"})", "a\r<br>b"},
        {"markup is escaped", R"({"type":"text","content":"<b>bold</b> & co"})", "&lt;b&gt;bold&lt;/b&gt; &amp; co"},
        {"source without content", R"({"type":"text","source":"from source"})", "from source"},
        {"content beats source", R"({"type":"text","content":"c","source":"s"})", "c"},
        {"content and a URL: nothing is downloaded", R"({"type":"text","content":"kept","url":"http://127.0.0.1:9/t"})",
         "kept"},
        {"nothing at all: an empty text", R"({"type":"text"})", ""},
    };
    for (const auto &test : cases)
        EXPECT_EQ(content(documentOf(test.json)), test.content) << test.what;

    // The font goes on the cell; version 15 writes its defaults.
    EXPECT_EQ(cellTag(documentOf(R"({"type":"text","font":{"size":"12px"}})", 15)),
              "<td width=\"580\" style=\"color:#000000;font-family:Arial, Helvetica, sans-serif;font-size:12px;"
              "line-height:1em;" +
                  frame + "\">");
    // Version 14 knows "text" as an HTML block.
    EXPECT_EQ(Document(parse(documentOf(R"({"type":"text"})", 14))).count("html"), 1u);
    // The same block counts as "html" in version 14 and as "text" in version 15, so the meaning of
    // the type changes between these two.
    EXPECT_EQ(Document(parse(documentOf(R"({"type":"text"})", 15))).count("text"), 1u);
}

TEST(Text, JsonDownloadErrorsAndTemplates)
{
    Document source(parse(documentOf(R"({"type":"text","source":"Hi {$name}"})")));
    // personalize() returns a copy with its own data; the source document is read again below to
    // show that it kept its template.
    auto personal = source.personalize(parse(R"({"name":"Ann"})"));
    JSON::Value block = personal->json().get("content").get("blocks").get(0);
    EXPECT_STREQ(block.get("content").c_str(), "Hi Ann") << block.c_str();
    // The personalised text appears under "content", while "source" keeps the template as it was
    // written.
    EXPECT_STREQ(block.get("source").c_str(), "Hi {$name}");
    JSON::Value original = source.json().get("content").get("blocks").get(0);
    EXPECT_STREQ(original.get("content").c_str(), "Hi {$name}") << "without data the source text";

    // With a URL the JSON names the personalised URL and keeps the content as it stood.
    Document online(parse(documentOf(R"({"type":"text","content":"","url":"http://x.test/{$name}"})")));
    block = online.personalize(parse(R"({"name":"Ann"})"))->json().get("content").get("blocks").get(0);
    EXPECT_STREQ(block.get("url").c_str(), "http://x.test/Ann");
    EXPECT_STREQ(block.get("content").c_str(), "");

    // 127.0.0.1 is refused before any connection.
    Document failing(parse(documentOf(R"({"type":"text","url":"http://127.0.0.1:9/{$name}"})")));
    // The variable is filled in before the download is tried, so the error message names the
    // address ending in "Ann".
    auto failingCopy = failing.personalize(parse(R"({"name":"Ann"})"));
    EXPECT_EQ(errorOf([&] { failingCopy->html(Restrictions(), 0); }),
              "HTML: Unable to retrieve content http://127.0.0.1:9/Ann");
    // With errors ignored the page is still written to its end, without the text that could not be
    // fetched.
    EXPECT_NE(failingCopy->html(Restrictions(), Flags::ignoreErrors).find("</html>"), std::string::npos);

    // A failing content template throws unless errors are ignored; compile stops at the content.
    Document broken(parse(documentOf(R"({"type":"text","content":"{$a / $b}"})")));
    // With b set to 0 the division fails, so this template breaks when it is evaluated with data.
    auto brokenCopy = broken.personalize(parse(R"({"a":1,"b":0})"));
    // rfind with position 0 can match nowhere but at the start, which makes this a test for a
    // prefix. The rest of the message is left open.
    EXPECT_EQ(errorOf([&] { brokenCopy->html(Restrictions(), 0); }).rfind("Personalization: ", 0), 0u);
    auto text = blockOf(R"({"type":"text","content":"{if}","url":"{$u}"})");
    // In quiet mode compile() reports failure by returning false; the strict call at the end of
    // this test throws for the same template.
    EXPECT_FALSE(text->compile(true));
    auto *textBlock = dynamic_cast<const TextBlock *>(text.get());
    // Fatal, since the next check dereferences the result of the cast.
    ASSERT_NE(textBlock, nullptr);
    EXPECT_FALSE(textBlock->textReadOnly().url.compiled()) << "the URL is left when the content fails";
    EXPECT_EQ(errorOf([&] { text->compile(false); }).rfind("Personalization: ", 0), 0u);
}

// The size selects h1 to h6 and is limited to that range: 9 gives h6, 0 gives h1. A text such as
// "3" is read as a number. Alignment goes on the cell, both as an attribute and as css, while the
// font goes on the heading and a link is put around it.
TEST(Heading, LevelsAlignAndLinks)
{
    struct Case
    {
        const char *what;
        const char *json;
        // Empty stands for the plain cell with zero paddings; otherwise it is the text behind the
        // width attribute.
        const char *cell;
        const char *content;
    } cases[] = {
        {"size 9 is h6", R"({"type":"heading","content":"H","size":9})", "", "<h6>H</h6>"},
        {"no size: h1", R"({"type":"heading","content":"H"})", "", "<h1>H</h1>"},
        {"below 1: h1", R"({"type":"heading","content":"H","size":0})", "", "<h1>H</h1>"},
        {"a text and a fraction", R"({"type":"heading","content":"H","size":"3"},{"type":"heading","size":2.7})", "",
         "<h3>H</h3>"},
        {"align on the cell, the font on the heading",
         R"({"type":"heading","content":"H","align":"center","font":{"size":"20px"}})",
         " align=\"center\" style=\"padding-bottom:0px;padding-left:0px;padding-right:0px;padding-top:0px;"
         "text-align:center;\"",
         "<h1 style=\"font-size:20px;\">H</h1>"},
        {"a link around the heading, with its css and attributes",
         R"({"type":"heading","content":"H","link":{"url":"http://h.test/","title":"T","css":{"color":"red"},)"
         R"("attributes":{"target":"_blank"}}})",
         "", "<a target=\"_blank\" href=\"http://h.test/\" title=\"T\" style=\"color:red;\"><h1>H</h1></a>"},
        {"an empty URL writes no anchor", R"({"type":"heading","content":"H","link":{"url":"","title":"T"}})", "",
         "<h1>H</h1>"},
    };
    for (const auto &test : cases)
    {
        // Just the first cell is compared, so a case may hold more than one heading.
        std::vector<std::string> all = cells(page(documentOf(test.json)));
        ASSERT_FALSE(all.empty()) << test.what;
        std::string expected = std::string("<td width=\"580\"") +
                               (*test.cell ? test.cell : " style=\"" + frame + "\"") + ">" + test.content;
        EXPECT_EQ(all[0], expected) << test.what;
    }

    // An address that personalises to nothing writes no anchor either.
    Document personal(parse(documentOf(R"({"type":"heading","content":"Hi {$name}","link":"{$url}"})")));
    // The link exists in the document, but its address is empty once the data is filled in. That
    // is decided on the personalised text, not on the template.
    EXPECT_EQ(content(*personal.personalize(parse(R"({"name":"Ann","url":""})"))), "<h1>Hi Ann</h1>");
}

TEST(Heading, JsonAndCompile)
{
    // Size, alignment and link are given in forms that the JSON output changes: a size above the
    // limit, a number as alignment, and "href" in place of "url".
    Document document(parse(documentOf(R"({"type":"heading","content":"Hi {$name}","size":9,"align":5,)"
                                       R"("link":{"href":"http://h.test/{$name}","params":{"a":"1"}}})")));
    JSON::Value block = document.personalize(parse(R"({"name":"Ann"})"))->json().get("content").get("blocks").get(0);
    EXPECT_STREQ(block.get("content").c_str(), "Hi Ann");
    EXPECT_EQ(block.get("size").type(), fjson_type_int);
    // The limited value is written, not the 9 that was read.
    EXPECT_EQ(block.get("size").numeric(), 6);
    EXPECT_STREQ(block.get("align").c_str(), "5");
    EXPECT_EQ(block.get("align").type(), fjson_type_string);
    // The address is written under "url" with its variable filled in and the parameter already
    // added, and the parameters are kept beside it. Slashes are escaped in the serialised text.
    EXPECT_STREQ(block.get("link").c_str(), R"({ "url": "http:\/\/h.test\/Ann?a=1", "params": { "a": "1" } })");

    // Never prepared: the content is processed strictly.
    Document failing(parse(documentOf(R"({"type":"heading","content":"{$a / $b}"})")));
    // json() evaluates the content itself when no page was rendered before, and a failing template
    // then throws.
    EXPECT_EQ(errorOf([&] { failing.personalize(parse(R"({"a":1,"b":0})"))->json(); }).rfind("Personalization: ", 0),
              0u);

    // Every template is compiled, also after the content failed.
    auto heading = blockOf(R"({"type":"heading","content":"{if}","link":{"url":"{$u}","title":"{$t}"}})");
    // "{if}" makes the content fail, and the result is false although both link templates compile.
    // This differs from the text block above, which stops at its content.
    EXPECT_FALSE(heading->compile(true));
    const auto &link = dynamic_cast<const HeadingBlock &>(*heading).link();
    EXPECT_TRUE(link.link().templ().compiled());
    EXPECT_TRUE(link.titleTemplate().compiled());
    EXPECT_EQ(errorOf([&] { heading->compile(false); }).rfind("Personalization: ", 0), 0u);
    // Templates that are all valid give true in strict mode, without data: variables need no value
    // to be compiled.
    EXPECT_TRUE(blockOf(R"({"type":"heading","content":"{$x}","link":"{$u}"})")->compile(false));
}

// Follows one link value into its anchor. For "?a=0&b=2" with a set to 1, the old a is removed and
// the new one goes to the end, giving "?b=2&a=1"; the null c adds nothing. In the page the "&" is
// written as an entity. Addresses that are relative or use mailto keep their query as it is.
TEST(Links, Anchors)
{
    struct Case
    {
        const char *what;
        const char *link;
        const char *anchor;
    } cases[] = {
        {"a string: an empty title", R"("http://l.test/")", "<a href=\"http://l.test/\" title=\"\">L</a>"},
        {"url null beats href", R"({"url":null,"href":"http://h.test/"})", "<a href=\"\" title=\"\">L</a>"},
        {"href without url", R"({"href":"http://h.test/","title":"T"})",
         "<a href=\"http://h.test/\" title=\"T\">L</a>"},
        {"a parameter moves behind the others", R"({"url":"http://l.test/p?a=0&b=2","params":{"a":1,"c":null}})",
         "<a href=\"http://l.test/p?b=2&amp;a=1\" title=\"\">L</a>"},
        {"parameters are encoded once", R"({"url":"http://l.test/","params":{"q":"a b&c"}})",
         "<a href=\"http://l.test/?q=a+b%26c\" title=\"\">L</a>"},
        {"no parameters on mailto", R"({"url":"mailto:a@l.test?a=0","params":{"a":1}})",
         "<a href=\"mailto:a@l.test?a=0\" title=\"\">L</a>"},
        {"no parameters on a relative URL", R"({"url":"/p?a=0","params":{"a":1}})",
         "<a href=\"/p?a=0\" title=\"\">L</a>"},
        {"link css, attributes and href, font, block attributes, block css",
         R"({"url":"http://l.test/","css":{"color":"red","margin":"1px"},"attributes":{"href":"x","id":"a","n":2}})",
         "<a href=\"http://l.test/\" id=\"b\" n=\"2\" title=\"\" "
         "style=\"color:green;font-size:9px;margin:1px;\">L</a>"},
    };
    for (const auto &test : cases)
    {
        // The case whose label contains "font" gets a font, attributes and css on the block too.
        // The colour then goes from red in the link's css through blue in the font to green in the
        // block's css, the id from a to b, and the link's URL wins over an href among the
        // attributes.
        std::string block = std::string(R"({"type":"link","label":"L","link":)") + test.link +
                            (strstr(test.what, "font") ? R"(,"font":{"color":"blue","size":"9px"},)"
                                                         R"("attributes":{"id":"b"},"css":{"color":"green"})"
                                                       : "") +
                            "}";
        std::vector<std::string> all = cells(page(documentOf(block)));
        ASSERT_EQ(all.size(), 1u) << test.what;
        // Without an alignment in the JSON, a link block is aligned to the left.
        EXPECT_EQ(all[0], "<td width=\"580\" align=\"left\" style=\"" + frame + "text-align:left;\">" + test.anchor)
            << test.what;
    }
    EXPECT_EQ(cellTag(documentOf(R"({"type":"link","align":"right"})")),
              "<td width=\"580\" align=\"right\" style=\"" + frame + "text-align:right;\">");

    // The three types render alike and keep their names.
    Document three(parse(documentOf(R"({"type":"link","label":"L","link":"http://l.test/"},)"
                                    R"({"type":"unsubscribe","label":"L","link":"http://l.test/"},)"
                                    R"({"type":"webversion","label":"L","link":"http://l.test/"})")));
    std::vector<std::string> all = cells(page(three));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1], all[0]);
    EXPECT_EQ(all[2], all[0]);
    // Counting by "link" finds all three, although two of them have another type in the JSON.
    EXPECT_EQ(three.count("link"), 3u);
    JSON::Value blocks = three.json().get("content").get("blocks");
    EXPECT_STREQ(blocks.get(1).get("type").c_str(), "unsubscribe");
    EXPECT_STREQ(blocks.get(2).get("type").c_str(), "webversion");
}

TEST(Links, JsonAndCompile)
{
    Document document(parse(documentOf(R"({"type":"link","label":"Hi {$name}",)"
                                       R"("link":{"url":"http://l.test/{$name}","title":"T {$name}","params":{"a":1},)"
                                       R"("attributes":{"id":"x"}}})")));
    // Label, address and title are templates and come out filled in.
    JSON::Value block = document.personalize(parse(R"({"name":"Ann"})"))->json().get("content").get("blocks").get(0);
    EXPECT_STREQ(block.get("label").c_str(), "Hi Ann");
    EXPECT_STREQ(block.get("link").c_str(),
                 R"({ "url": "http:\/\/l.test\/Ann?a=1", "params": { "a": 1 }, "title": "T Ann", )"
                 R"("attributes": { "id": "x" } })");
    // Read back, the same parameter is set again, not twice.
    Document again(document.personalize(parse(R"({"name":"Ann"})"))->json());
    EXPECT_NE(content(again).find("href=\"http://l.test/Ann?a=1\""), std::string::npos) << content(again);

    // The label is compiled first; only then the parameters of the block's own settings.
    auto failing = blockOf(R"({"type":"link","label":"{if}","rewrite":{"links":[{"params":{"p":"{$p}"}}]},)"
                           R"("link":{"url":"{$u}","title":"{$t}"}})");
    // The link's own templates are compiled even though the label fails, as the two checks below
    // show.
    EXPECT_FALSE(failing->compile(true));
    const auto &settings = dynamic_cast<const LinkBlock &>(*failing);
    EXPECT_TRUE(settings.link().link().templ().compiled());
    EXPECT_TRUE(settings.link().titleTemplate().compiled());
    // Here the label is valid and the parameter "{if}" is not, which shows that the rewrite
    // parameters are compiled as well.
    auto good = blockOf(R"({"type":"link","label":"{$l}","rewrite":{"links":[{"params":{"p":"{if}"}}]}})");
    EXPECT_FALSE(good->compile(true)) << "a parameter that does not compile";
    EXPECT_EQ(errorOf([&] { good->compile(false); }).rfind("Personalization: ", 0), 0u);
    // A "links" value that is no array gives no settings.
    EXPECT_TRUE(blockOf(R"({"type":"link","rewrite":{"links":{"params":{"p":"{if}"}}}})")->compile(false));
}

// A container link reads from a shared, constant container until something is written; then it
// makes a private copy and works on that. Several links can thus share a container without seeing
// each other's changes.
TEST(Links, ContainerLinkCopiesOnWrite)
{
    // Declared before the container, so it outlives the container that is built with it.
    Version version;
    auto container = std::make_shared<const LinkContainer>(
        version, parse(R"({"url":"http://l.test/","title":"T","attributes":{"id":"a","n":2,"x":null}})"), nullptr);
    ContainerLink link(container);
    std::vector<std::string> seen;
    // Holds the list by reference, so the same function can be used again after the list is
    // cleared.
    auto collect = [&seen](const char *name, const char *value) { seen.push_back(std::string(name) + "=" + value); };
    link.attributes(collect);
    // Address and title come first, then the attributes. The number n and the null x are left out
    // of this listing.
    EXPECT_EQ(seen, (std::vector<std::string>{"href=http://l.test/", "title=T", "id=a"})) << "strings only";
    EXPECT_EQ(link.copy(), nullptr) << "reading makes no copy";

    // The first write, and the point at which the copy comes into being.
    link.attribute("id", "b");
    link.url("http://m.test/");
    link.removeAttribute("title");
    link.removeAttribute("n");
    ASSERT_NE(link.copy(), nullptr);
    seen.clear();
    link.attributes(collect);
    // Removing the title leaves it in the list with an empty value, while a removed attribute
    // gives null when it is asked for by name.
    EXPECT_EQ(seen, (std::vector<std::string>{"href=http://m.test/", "title=", "id=b"}));
    EXPECT_STREQ(container->attribute("href"), "http://l.test/") << "the source container is unchanged";
    EXPECT_STREQ(container->attribute("id"), "a");
    // Asked for by name, a number is given as text, although the listing above leaves it out.
    EXPECT_STREQ(container->attribute("n"), "2");
    EXPECT_EQ(link.attribute("n"), nullptr);
    EXPECT_EQ(link.copy()->link().params().type(), fjson_type_null) << "a written URL has no parameters";
    // Texts handed out stay valid while the container lives.
    const char *first = container->attribute("href");
    // A second lookup must not overwrite the text that the first one returned, because callers may
    // still hold that pointer.
    container->attribute("title");
    EXPECT_STREQ(first, "http://l.test/");
}

TEST(Links, DocumentSettingsThenTheBlocksOwn)
{
    // Five links for the same settings: a heading, a button and a link with settings of their own,
    // a mailto address and a fragment. The last two have nothing to which a parameter could be
    // added.
    const std::string blocks =
        R"({"type":"heading","content":"H","link":"http://h.test/"},)"
        R"({"type":"button","label":"B","link":"http://b.test/","rewrite":{"links":[{"params":{"own":"b"}}]}},)"
        R"({"type":"link","label":"L","link":"http://l.test/?own=0",)"
        R"("rewrite":{"links":[{"params":{"own":"{$who}"}},{"domain":{"equals":"l.test"},"protocol":"https"}]}},)"
        R"({"type":"link","label":"M","link":"mailto:m@l.test"},{"type":"link","label":"F","link":"#top"})";
    // The document's settings apply to its links once there is data, and their parameter is a
    // template that is filled in with it.
    Document document(parse(documentOf(blocks, 28, R"(,"rewrite":{"links":[{"params":{"utm":"{$who}"}}]})")));

    // Without personalisation nothing is rewritten.
    std::vector<std::string> plain = cells(page(document));
    ASSERT_EQ(plain.size(), 5u);
    EXPECT_NE(plain[0].find("href=\"http://h.test/\""), std::string::npos) << plain[0];

    std::vector<std::string> rewritten = cells(page(*document.personalize(parse(R"({"who":"Ann"})"))));
    ASSERT_EQ(rewritten.size(), 5u);
    EXPECT_NE(rewritten[0].find("href=\"http://h.test/?utm=Ann\""), std::string::npos) << rewritten[0];
    EXPECT_NE(rewritten[1].find("href=\"http://b.test/?utm=Ann\""), std::string::npos)
        << "a button's own settings stay unapplied: " << rewritten[1];
    // The address starts as http with own=0. The document's settings add utm=Ann, then the block's
    // own settings set own anew, which moves it to the end, and its second entry changes the
    // protocol because the domain equals l.test. The braces and the dollar sign appear
    // percent-encoded, since this parameter is not evaluated.
    EXPECT_NE(rewritten[2].find("href=\"https://l.test/?utm=Ann&amp;own=%7b%24who%7d\""), std::string::npos)
        << "the block's own settings after the document's, their parameters verbatim: " << rewritten[2];
    EXPECT_NE(rewritten[3].find("href=\"mailto:m@l.test\""), std::string::npos) << rewritten[3];
    EXPECT_NE(rewritten[4].find("href=\"#top\""), std::string::npos) << rewritten[4];
}

// The markup depends on the document's version. In the cases up to 18 the size becomes part of the
// table's class, in 19 the padding goes on the button cell, and in 21 and 28 the cell also has
// align and bgcolor while the size sets its padding. A size object leaves sides it doesn't name at
// 0, and a negative top becomes 0.
TEST(Button, Layouts)
{
    // The start that the cases for version 28 have in common as long as the default colour is
    // used.
    const std::string cell = "<table class=\"button\"><tr><td align=\"center\" bgcolor=\"#2ba6cb\" ";
    struct Case
    {
        const char *what;
        int version;
        const char *json;
        std::string content;
    } cases[] = {
        {"version 28 defaults", 28, R"({"type":"button","label":"B"})",
         cell + "style=\"background:#2ba6cb;color:#ffffff;padding-bottom:10px;padding-left:0px;padding-right:0px;"
                "padding-top:10px;\">B</td></tr></table>"},
        {"size 12", 28, R"({"type":"button","label":"B","size":12})",
         cell + "style=\"background:#2ba6cb;color:#ffffff;padding-bottom:12px;padding-left:12px;padding-right:12px;"
                "padding-top:12px;\">B</td></tr></table>"},
        {"a size object", 28, R"({"type":"button","label":"B","size":{"left":20,"top":-3}})",
         cell + "style=\"background:#2ba6cb;color:#ffffff;padding-bottom:0px;padding-left:20px;padding-right:0px;"
                "padding-top:0px;\">B</td></tr></table>"},
        {"radius after the device class", 21,
         R"({"type":"button","label":"B","corners":"radius","visibility":{"device":"desktop"}})",
         "<table class=\"hide-for-small radius button\"><tr><td align=\"center\" bgcolor=\"#2ba6cb\" "
         "style=\"background:#2ba6cb;color:#ffffff;padding-bottom:10px;padding-left:0px;padding-right:0px;"
         "padding-top:10px;\">B</td></tr></table>"},
        {"a link: the label in the anchor", 28,
         R"({"type":"button","label":"B","color":"#000","link":{"url":"http://b.test/","css":{"color":"red"}},)"
         R"("attributes":{"id":"i"},"css":{"border":"0"},"font":{"size":"9px"}})",
         "<table class=\"button\"><tr><td align=\"center\" bgcolor=\"#000\" style=\"background:#000;border:0;"
         "padding-bottom:10px;padding-left:0px;padding-right:0px;padding-top:10px;\"><a href=\"http://b.test/\" "
         "title=\"\" id=\"i\" style=\"color:#ffffff;font-size:9px;\">B</a></td></tr></table>"},
        {"an empty link URL: the label in the cell", 28, R"({"type":"button","label":"B","link":{"url":""}})",
         cell + "style=\"background:#2ba6cb;color:#ffffff;padding-bottom:10px;padding-left:0px;padding-right:0px;"
                "padding-top:10px;\">B</td></tr></table>"},
        {"version 15: red is the old red", 15, R"({"type":"button","label":"B","color":"red"})",
         "<table class=\"small-button\"><tr><td style=\"background:#c60f13;color:#ffffff;font-family:Arial, "
         "Helvetica, sans-serif;line-height:1em;\">B</td></tr></table>"},
        {"version 16: red is red", 16, R"({"type":"button","label":"B","color":"red"})",
         "<table class=\"small-button\"><tr><td style=\"background:red;color:#ffffff;font-family:Arial, "
         "Helvetica, sans-serif;line-height:1em;\">B</td></tr></table>"},
        {"version 18: the size class", 18, R"({"type":"button","label":"B","size":"large"})",
         "<table class=\"large-button\"><tr><td style=\"background:#2ba6cb;color:#ffffff;\">B</td></tr></table>"},
        {"version 18: the size button", 18, R"({"type":"button","label":"B","size":"button"})",
         "<table class=\"button\"><tr><td style=\"background:#2ba6cb;color:#ffffff;\">B</td></tr></table>"},
        {"version 19: the padding on the button cell", 19,
         R"({"type":"button","label":"B","size":"large","padding":{"left":7,"top":3}})",
         "<table class=\"button\"><tr><td style=\"background:#2ba6cb;color:#ffffff;padding-bottom:0px;"
         "padding-left:7px;padding-right:0px;padding-top:3px;\">B</td></tr></table>"},
    };
    // With a link, the font and the block's attributes go on the anchor, where the font colour
    // replaces the red of the link's css; the block's css stays on the cell. Without an address
    // the label and its colour are on the cell.
    for (const auto &test : cases)
        EXPECT_EQ(content(documentOf(test.json, test.version)), test.content) << test.what;
}

TEST(Button, OldRowsAndJson)
{
    // Up to version 20 the row has no margin cell and the margin pads the content cell.
    std::string html = page(documentOf(R"({"type":"button","label":"B","margin":{"left":5},"padding":{"right":4},)"
                                       R"("backgroundColor":"#eee"})",
                                       19),
                            Flags::noInlining | Flags::typeMarkers);
    // Begins at the first cell of the page's body, so that everything around the row is compared
    // from there.
    std::string body = html.substr(html.find("<td style=\"padding:0px;\">"));
    // The content cell is 580 - 5 - 4 = 571 wide: the left margin and the right padding are both
    // taken off. The row's table has no data-type in this version, although the flag for type
    // markers is set.
    EXPECT_EQ(body.substr(0, body.find("<table class=\"button\">")),
              "<td style=\"padding:0px;\"><table class=\"row\"><tr><td class=\"wrapper last\">"
              "<table class=\"twelve columns\"><tr><td width=\"571\" style=\"background-color:#eee;\">");
    EXPECT_NE(body.find("</td><!--[if !mso]><!-- --><td class=\"expander\"></td><!--<![endif]--></tr>"),
              std::string::npos);

    // The default colour goes into the block's copy of its font, never into the caller's JSON.
    JSON::Value json = parse(documentOf(R"({"type":"button","label":"{$x}","font":{"size":"9px"},"link":""})"));
    // The document is made from a JSON value that the test keeps, so the value can be examined
    // afterwards for changes.
    Document document(json);
    JSON::Value block = document.json().get("content").get("blocks").get(0);
    // The colour is added behind the member that was given, and the size stays as it was.
    EXPECT_STREQ(block.get("font").c_str(), R"({ "size": "9px", "color": "#ffffff" })");
    EXPECT_STREQ(block.get("label").c_str(), "{$x}");
    // An empty link may be missing or written as something else, but it must not turn into an
    // object.
    EXPECT_FALSE(block.contains("link") && block.get("link").type() == fjson_type_object) << block.c_str();
    // JSON values can share their contents, so writing the colour into the block's font could have
    // reached this value too.
    EXPECT_FALSE(json.get("content").get("blocks").get(0).get("font").contains("color"));

    // The label fails the page unless errors are ignored; compile tries all three templates.
    Document failing(parse(documentOf(R"({"type":"button","label":"{$a / $b}"})")));
    auto copy = failing.personalize(parse(R"({"a":1,"b":0})"));
    EXPECT_EQ(errorOf([&] { copy->html(Restrictions(), 0); }).rfind("Personalization: ", 0), 0u);
    // With errors ignored, the label's template text itself is written into the cell.
    EXPECT_NE(copy->html(Restrictions(), Flags::ignoreErrors).find(">{$a / $b}</td>"), std::string::npos);
    auto button = blockOf(R"({"type":"button","label":"{if}","link":{"url":"{$u}","title":"{$t}"}})");
    // The label fails here, and both link templates are compiled all the same, as they are for a
    // heading.
    EXPECT_FALSE(button->compile(true));
    const auto &link = dynamic_cast<const ButtonBlock &>(*button).link();
    EXPECT_TRUE(link.link().templ().compiled());
    EXPECT_TRUE(link.titleTemplate().compiled());
}

} // namespace

// Video, feed and import blocks, rendered through whole documents; downloads come from memory.
#include "responsive/document.h"
#include "responsive/helpers.h"
#include "responsive/hosts.h"
#include "responsive/implementation.h"
#include "responsive/modifier.h"
#include "responsive/pagehelpers.h"
#include "responsive/resources.h"
#include "responsive/videoblock.h"

#include <gtest/gtest.h>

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

// Renders blocks given as JSON text inside a complete document. The resources hold no files, so a
// block that needs a download reports an error; use the form that takes resources when files are
// needed.
Rendered html(const std::string &blocks, unsigned flags = Flags::noInlining, int version = 28)
{
    MemoryResources resources;
    return html(Document(parse(documentOf(blocks, version))), resources, flags);
}

/// From the cell's start tag through the end of its content, before the expander.
std::string videoCell(const std::string &page)
{
    // The last wrapper cell marks the row; the first cell with a width after it is the one the
    // video is written into. The text returned starts at that cell's tag and stops before its
    // closing tag.
    size_t at = page.find("<td class=\"wrapper last\">");
    if (at == std::string::npos) return "(no row)";
    size_t start = page.find("<td width=", at);
    return page.substr(start, page.find("</td><!--[if !mso]>", start) - start);
}

class Rewriter : public LinkModifier
{
public:
    // Gives each link it is offered the same fixed address, so finding that address in the JSON or
    // the page proves that the link reached the modifier.
    void replaceLink(Link &link) override { link.url("https://changed.example/"); }
};

// Eleven characters, including the two punctuation marks an id may hold. The address tests drop
// the last one or add an "x" to get ids of ten and twelve characters, and both are refused.
const char *const id = "abcdefghi_-";

} // namespace

TEST(Video, AddressForms)
{
    VideoProviders providers;
    struct Case
    {
        std::string url;
        const char *provider;
        std::string id;
    } cases[] = {
        {"https://www.youtube.com/watch?v=" + std::string(id), "youtube", id},
        {"http://youtube.com/v/" + std::string(id), "youtube", id},
        {"youtube.com/e/" + std::string(id), "youtube", id},
        {"https://www.youtube-nocookie.com/embed/" + std::string(id), "youtube", id},
        {"https://youtu.be/" + std::string(id), "youtube", id},
        {"youtu.be/" + std::string(id) + "?t=3", "youtube", id},
        {"https://www.youtube.com/watch?v=" + std::string(id) + "&list=x", "youtube", id},
        {"https://www.youtube.com/embed/" + std::string(id) + "/", "youtube", id},
        {"https://www.youtube.com/embed/" + std::string(id) + "?", "youtube", id},
        {"https://vimeo.com/123456", "vimeo", "123456"},
        {"http://www.vimeo.com/channels/staff_Picks/77", "vimeo", "77"},
        {"vimeo.com/groups/shorts/videos/901", "vimeo", "901"},
    };
    for (const auto &test : cases)
    {
        VideoThumbnail thumbnail = providers.parse(test.url);
        EXPECT_STREQ(thumbnail.provider().name(), test.provider) << test.url;
        EXPECT_EQ(thumbnail.id(), test.id) << test.url;
        EXPECT_EQ(thumbnail.image(), "http://" + Hosts::thumbnails + "/" + test.provider + "/" + test.id);
    }
    // In order: an id too short, an id too long, a fragment after the id, a foreign scheme, a
    // group address without "/videos/", a Vimeo id with a letter, and a valid address inside
    // another host's query. The last one shows that the pattern has to match from the start of the
    // text.
    for (std::string wrong :
         {std::string("https://www.youtube.com/watch?v=abcdefghi_"),
          "https://www.youtube.com/embed/" + std::string(id) + "x",
          std::string("https://www.youtube.com/watch?v=") + id + "#t", std::string("ftp://youtu.be/") + id,
          std::string("https://vimeo.com/groups/shorts/901"), std::string("https://vimeo.com/12a"),
          std::string("https://evil.example/?u=youtu.be/") + id})
        EXPECT_EQ(errorOf([&] { providers.parse(wrong); }), "Video: Invalid video URL: " + wrong);
    // Asking one provider directly gives a message that names it, while VideoProviders reports an
    // invalid URL once no provider accepts the address.
    EXPECT_EQ(errorOf([] { YouTube().parse("https://vimeo.com/1"); }), "Video: This is not a YouTube video");
    EXPECT_EQ(errorOf([] { Vimeo().parse("https://youtu.be/abcdefghijk"); }), "Video: This is not a Vimeo video");
    EXPECT_EQ(YouTube().embed(id), "https://www.youtube.com/embed/" + std::string(id));
    EXPECT_EQ(Vimeo().embed("5"), "https://player.vimeo.com/video/5");
    EXPECT_EQ(providers.parse("vimeo.com/5").width(580), 580);
    // The height follows from the width at 16:9: 580 * 9 / 16 = 326.25, given as the whole number
    // 326.
    EXPECT_EQ(providers.parse("vimeo.com/5").height(580), 326);
}

TEST(Video, CellsAndPlayer)
{
    const std::string video = std::string("https://youtu.be/") + id;
    const std::string still = "http://" + Hosts::thumbnails + "/youtube/" + id;
    // The cell text begins with the align attribute, followed by the content from the closing ">"
    // on. In the second case the padding leaves 580 - 140 - 140 = 300, less than the natural 480,
    // so the height becomes 360 * 300 / 480 = 225.
    struct Case
    {
        const char *what;
        std::string block;
        unsigned flags;
        std::string cell;
    } cases[] = {
        {"natural size, left, linked to the video", R"({"type":"video","url":")" + video + R"("})", 0,
         R"(align="left"><a href=")" + video + R"(" title=""><img src=")" + still +
             R"(" width="480" height="360" style="width:480px;"></a>)"},
        {"300 wide scales to 225, a link of its own, align right",
         R"({"type":"video","source":")" + video +
             R"(","link":"https://page.example/","align":"right","padding":{"left":140,"right":140}})",
         0,
         R"(align="right"><a href="https://page.example/" title=""><img src=")" + still +
             R"(" width="300" height="225" style="width:300px;"></a>)"},
        {"the player only in the web version", R"({"type":"video","url":")" + video + R"(","embed":"yes"})",
         Flags::webVersion,
         R"(align="left"><iframe allowfullscreen="allowfullscreen" src="https://www.youtube.com/embed/)" +
             std::string(id) + R"(" width="480" height="360"></iframe>)"},
        {"embed without the web version writes the still",
         R"({"type":"video","url":")" + video + R"(","embed":true,"align":3})", 0,
         R"(align="3"><a href=")" + video + R"(" title=""><img src=")" + still +
             R"(" width="480" height="360" style="width:480px;"></a>)"},
        {"embed 0 in the web version is no player", R"({"type":"video","url":")" + video + R"(","embed":0})",
         Flags::webVersion,
         R"(align="left"><a href=")" + video + R"(" title=""><img src=")" + still +
             R"(" width="480" height="360" style="width:480px;"></a>)"},
    };
    for (const auto &test : cases)
    {
        Rendered page = html(test.block, Flags::noInlining | test.flags);
        // The resources are empty, so a page without errors also shows that a still is not
        // downloaded unless images are to be embedded.
        EXPECT_EQ(page.errors, std::vector<std::string>{}) << test.what;
        std::string cell = videoCell(page.text);
        std::string align = test.cell.substr(0, test.cell.find('>'));
        // The cell's tag carries other attributes too, so align is only searched for inside it.
        // The content after the first ">" must match exactly.
        EXPECT_NE(cell.substr(0, cell.find('>')).find(align), std::string::npos) << test.what;
        EXPECT_EQ(cell.substr(cell.find('>')), test.cell.substr(test.cell.find('>'))) << test.what;
    }
    // Vimeo at the full width of 580: 580 by 326
    std::string vimeo = videoCell(html(R"({"type":"video","url":"https://vimeo.com/42"})").text);
    EXPECT_NE(vimeo.find(R"(width="580" height="326" style="width:580px;")"), std::string::npos) << vimeo;

    // the address as personalised
    MemoryResources resources;
    // The template gives "abcx", which is too short for an id. Personalising succeeds, and the
    // address is judged at rendering, so the error shows the filled-in text and not the template.
    auto personal = Document(parse(documentOf(R"({"type":"video","url":"https://youtu.be/{$id}x"})")))
                        .personalize(parse(R"({"id":"abc"})"));
    Rendered wrong = html(*personal, resources);
    EXPECT_EQ(wrong.errors, std::vector<std::string>{"Video: Invalid video URL: https://youtu.be/abcx"});
}

TEST(Video, StillsEmbeddedOnce)
{
    const std::string video = std::string("https://www.youtube.com/watch?v=") + id;
    const std::string still = "http://" + Hosts::thumbnails + "/youtube/" + id;
    MemoryResources resources;
    // Stored under the address that both blocks derive from the same video id. The size equals the
    // natural size of a YouTube still.
    resources.files[still] = png(480, 360);
    Document document(parse(documentOf(R"({"type":"video","url":")" + video + R"("},{"type":"video","url":")" + video +
                                       R"(","link":"https://x.example/"})")));
    Rendered page = html(document, resources, Flags::noInlining | Flags::embedImages);
    EXPECT_EQ(page.errors, std::vector<std::string>{});
    EXPECT_EQ(page.text.find(still), std::string::npos) << "both stills refer to the part";
    EXPECT_NE(page.text.find("src=\"cid:"), std::string::npos);

    // the web version downloads nothing
    size_t asked = resources.asked;
    // The same resources are used again, so an unchanged counter proves that this rendering asked
    // for nothing. The picture keeps its public address in place of a "cid:" reference.
    page = html(document, resources, Flags::noInlining | Flags::embedImages | Flags::webVersion);
    EXPECT_EQ(resources.asked, asked);
    EXPECT_NE(page.text.find("src=\"" + still + "\""), std::string::npos);

    MemoryResources empty;
    page = html(document, empty, Flags::noInlining | Flags::embedImages);
    // The failure is reported once for each block, even though both name the same still.
    EXPECT_EQ(page.errors, (std::vector<std::string>{"Video: Unable to retrieve video image " + still,
                                                     "Video: Unable to retrieve video image " + still}));
}

// Version 23 is the boundary for a video without a link of its own. Up to 22 the modifier is
// offered nothing for it; from 23 on it is offered a link, and the result is stored as a new
// "link" member.
TEST(Video, LinksJsonAndCompile)
{
    const std::string video = std::string("https://youtu.be/") + id;
    const std::string plain = R"({"type":"video","url":")" + video + R"("})";
    const std::string linked = R"({"type":"video","url":")" + video + R"(","link":"https://page.example/"})";
    Rewriter rewriter;
    for (int version : {22, 23})
    {
        Document document(parse(documentOf(plain + "," + linked, version)));
        auto changed = document.modify(rewriter);
        // Has to be an ASSERT, because the pointer is dereferenced in the next line.
        ASSERT_TRUE(changed);
        JSON::Value blocks = changed->json().get("content").get("blocks");
        EXPECT_EQ(blocks.get(1).get("link").get("url").c_str(), std::string("https://changed.example/")) << version;
        if (version == 22)
            EXPECT_FALSE(blocks.get(0).contains("link")) << "no link of its own, nothing rewritten";
        else
            EXPECT_EQ(blocks.get(0).get("link").get("url").c_str(), std::string("https://changed.example/"));
        EXPECT_EQ(blocks.get(0).get("url").c_str(), video) << "the address stays as given";
        MemoryResources resources;
        std::string page = html(*changed, resources).text;
        // Under 22 the first block still links to the video itself, so that href is on the page.
        // Under 23 both blocks carry the changed address and it is gone. The comparison with the
        // version covers both outcomes.
        EXPECT_EQ(page.find("href=\"" + video + "\"") == std::string::npos, version == 23) << version;
    }
    // rewrite settings run after the modifier
    Document own(
        parse(documentOf(R"({"type":"video","url":")" + video + R"(","rewrite":{"links":[{"params":{"s":"1"}}]}})")));
    // The result shows the order: the modifier replaces the whole address and the settings then
    // add s=1. The other way round, the parameter would be lost with the old address.
    auto changed = own.modify(rewriter);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->json().get("content").get("blocks").get(0).get("link").get("url").c_str(),
              std::string("https://changed.example/?s=1"));

    // a personalised address; the template stays in the JSON
    Document personal(parse(documentOf(R"({"type":"video","url":"https://vimeo.com/{$n}"})")));
    EXPECT_EQ(personal.json().get("content").get("blocks").get(0).get("url").c_str(),
              std::string("https://vimeo.com/{$n}"));
    // The unclosed variable fails while personalising, before any rendering. rfind() with position
    // 0 tests for a prefix, so the rest of the message is left open.
    EXPECT_EQ(errorOf([&] { Document(parse(documentOf(R"({"type":"video","url":"{$x"})"))).personalize(parse("{}")); })
                  .rfind("Personalization: ", 0),
              0u);
}

namespace
{

// The title holds an entity and the description holds escaped markup, so the tests can tell
// decoding from copying. Without a description the item has nothing to fill an html block with.
std::string item(int n, bool description = true)
{
    std::string number = std::to_string(n);
    return "<item><title>Item " + number + " &amp; more</title><link>https://news.example/" + number + "</link>" +
           (description ? "<description>&lt;b&gt;bold " + number + "&lt;/b&gt;</description>" : "") +
           R"(<enclosure url="https://img.example/)" + number + R"(.png" type="image/png" length="10"/></item>)";
}

std::string feed(const std::string &items)
{
    return R"(<?xml version="1.0"?><rss version="2.0"><channel><title>News</title>)" + items + "</channel></rss>";
}

/// Memory files for feeds and imports, with the pictures the feed items name.
MemoryResources feeds()
{
    // Built anew for each caller, so the count of downloads starts at zero and files or counts are
    // not shared between tests. self.json and deep.json import themselves and would never end
    // without a depth limit.
    MemoryResources resources;
    resources.files["http://x.test/three"] = feed(item(1) + item(2) + item(3));
    resources.files["http://x.test/two"] = feed(item(1) + item(2));
    resources.files["http://x.test/bare"] = feed(item(1, false));
    resources.files["http://x.test/text"] = "just some text";
    for (int n = 1; n <= 3; ++n)
        resources.files["https://img.example/" + std::to_string(n) + ".png"] = png(100, 50);
    resources.files["http://x.test/one.json"] = R"({"type":"text","content":"imported"})";
    resources.files["http://x.test/three.json"] =
        R"([{"type":"text","content":"a"},{"type":"spacer"},{"type":"feed","url":"http://x.test/two"}])";
    resources.files["http://x.test/empty.json"] = "[]";
    resources.files["http://x.test/self.json"] = R"({"type":"import","url":"http://x.test/self.json"})";
    resources.files["http://x.test/deep.json"] =
        R"([{"type":"feed","url":"http://x.test/two"},{"type":"import","url":"http://x.test/deep.json"}])";
    return resources;
}

/// The blocks of the first block's expansion.
JSON::Value expanded(const std::string &block, MemoryResources &resources, bool *completed = nullptr)
{
    // Stays a null value if the expansion fails, since the callback is then not called.
    JSON::Value result;
    bool done = false;
    Document(parse(documentOf(block)))
        .expand(&resources,
                [&](Document &&document)
                {
                    result = document.json().get("content").get("blocks").get(0);
                    done = true;
                });
    if (completed != nullptr) *completed = done;
    return result;
}

/// The types of a container's blocks, "null" for an empty element.
std::string types(const JSON::Value &container)
{
    std::string result;
    JSON::Value blocks = container.get("blocks");
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        JSON::Value type = blocks.get(int(i)).get("type");
        // An element whose type is not a string is shown as "null". This keeps an item's missing
        // block visible in the list instead of shortening it.
        result += (result.empty() ? "" : " ") + std::string(type.type() == fjson_type_string ? type.c_str() : "null");
    }
    return result;
}

} // namespace

// Each item yields heading, image and html unless "blocks" names others, and separators stand only
// between items: three items give two. An element that is no string, like 5, is skipped, and an
// empty list falls back to the default. An object or a string selects no blocks at all, so two
// items leave just their separator. Text that is no feed gives an empty container.
TEST(Feed, ItemsAsBlocks)
{
    struct Case
    {
        const char *block;
        const char *types;
    } cases[] = {
        {R"({"type":"feed","url":"http://x.test/three"})",
         "heading image html separator heading image html separator heading image html"},
        {R"({"type":"feed","source":"http://x.test/bare"})", "heading image null"},
        {R"({"type":"feed","url":"http://x.test/two","blocks":["image","heading",5]})",
         "image heading separator image heading"},
        {R"({"type":"feed","url":"http://x.test/two","blocks":[]})", "heading image html separator heading image html"},
        {R"({"type":"feed","url":"http://x.test/two","blocks":{"a":1}})", "separator"},
        {R"({"type":"feed","url":"http://x.test/two","blocks":"heading"})", "separator"},
        {R"({"type":"feed","url":"http://x.test/text"})", ""},
    };
    for (const auto &test : cases)
    {
        MemoryResources resources = feeds();
        JSON::Value container = expanded(test.block, resources);
        EXPECT_STREQ(container.get("type").c_str(), "container") << test.block;
        EXPECT_EQ(types(container), test.types) << test.block;
    }

    MemoryResources resources = feeds();
    // Three blocks for each item and one separator between them: indices 0 to 2 are the first
    // item, 3 is the separator and 4 is the heading of the second item.
    JSON::Value blocks =
        expanded(R"({"type":"feed","url":"http://x.test/two","separator":{"color":"red"}})", resources).get("blocks");
    JSON::Value heading = blocks.get(0);
    EXPECT_EQ(heading.get("size").numeric(), 3);
    EXPECT_STREQ(heading.get("content").c_str(), "Item 1 & more") << "the entity decoded";
    EXPECT_STREQ(heading.get("link").get("url").c_str(), "https://news.example/1");
    EXPECT_STREQ(blocks.get(1).get("src").c_str(), "https://img.example/1.png");
    EXPECT_STREQ(blocks.get(2).get("content").c_str(), "<b>bold 1</b>") << "escaped markup became markup";
    EXPECT_STREQ(blocks.get(3).get("color").c_str(), "red");
    EXPECT_STREQ(blocks.get(4).get("content").c_str(), "Item 2 & more");

    // The "heading" member is a pattern for the headings of all items, so the size is checked on
    // both.
    blocks = expanded(R"({"type":"feed","url":"http://x.test/two","heading":{"size":2}})", resources).get("blocks");
    EXPECT_EQ(blocks.get(0).get("size").numeric(), 2);
    EXPECT_EQ(blocks.get(4).get("size").numeric(), 2);
    blocks = expanded(R"({"type":"feed","url":"http://x.test/two","heading":{"font":{"size":"9px"}}})", resources)
                 .get("blocks");
    // The pattern is merged with the defaults: setting only the font leaves the size at 3.
    EXPECT_EQ(blocks.get(0).get("size").numeric(), 3);
    EXPECT_STREQ(blocks.get(0).get("font").get("size").c_str(), "9px");
}

TEST(Feed, PreparedInRowsAndColumns)
{
    MemoryResources resources = feeds();
    Rendered page = html(Document(parse(documentOf(R"({"type":"feed","url":"http://x.test/two"})"))), resources);
    EXPECT_EQ(page.errors, std::vector<std::string>{});
    // The title was decoded to a plain "&" when the feed was read and is escaped again when the
    // page is written.
    EXPECT_NE(page.text.find("<h3>Item 1 &amp; more</h3>"), std::string::npos) << page.text;
    EXPECT_NE(page.text.find("<b>bold 2</b>"), std::string::npos);

    // in a column of six: the column's width reaches the pictures (100 wide, the column 280)
    page = html(Document(parse(documentOf(
                    R"({"type":"columns","columns":[{"size":6,"blocks":[{"type":"feed","url":"http://x.test/two"}]},
                                                    {"size":6,"blocks":[]}]})"))),
                resources);
    EXPECT_EQ(page.errors, std::vector<std::string>{});
    size_t column = page.text.find("class=\"six columns\"");
    ASSERT_NE(column, std::string::npos) << page.text;
    // Searched from the column's start, so a heading written before the column would not satisfy
    // the check.
    EXPECT_NE(page.text.find("<h3>Item 2 &amp; more</h3>", column), std::string::npos);

    // a failed download: the error, and nothing written under 0x08
    MemoryResources none;
    Document missing(
        parse(documentOf(R"({"type":"feed","url":"http://x.test/{$f}"},{"type":"text","content":"after"})")));
    auto personal = missing.personalize(parse(R"({"f":"gone"})"));
    page = html(*personal, none);
    EXPECT_EQ(page.errors, std::vector<std::string>{"Feed: Unable to retrieve feed http://x.test/gone"});
    page = html(*personal, none, Flags::noInlining | Flags::ignoreErrors);
    // With errors ignored, the failed feed does not keep the block behind it from being written.
    EXPECT_NE(page.text.find("after"), std::string::npos);
}

TEST(Import, BlocksAndTheirErrors)
{
    MemoryResources resources = feeds();
    // A file may hold a single block object as well as an array; either way the result is a
    // container.
    EXPECT_EQ(types(expanded(R"({"type":"import","url":"http://x.test/one.json"})", resources)), "text");
    // the imported feed is expanded in turn
    JSON::Value three = expanded(R"({"type":"import","source":"http://x.test/three.json"})", resources);
    EXPECT_EQ(types(three), "text spacer container");
    EXPECT_EQ(types(three.get("blocks").get(2)), "heading image html separator heading image html");

    MemoryResources fresh = feeds();
    Rendered page = html(Document(parse(documentOf(R"({"type":"import","url":"http://x.test/empty.json"})"))), fresh);
    // An empty array is valid JSON but has no blocks to import, and it is reported with the same
    // message as text that is no JSON. A failed download has a message of its own.
    EXPECT_EQ(page.errors, std::vector<std::string>{"Import: Failed to parse the incoming json"});
    page = html(Document(parse(documentOf(R"({"type":"import","url":"http://x.test/text"})"))), fresh);
    EXPECT_EQ(page.errors, std::vector<std::string>{"Import: Failed to parse the incoming json"});
    page = html(Document(parse(documentOf(R"({"type":"import","url":"http://x.test/no"})"))), fresh);
    EXPECT_EQ(page.errors, std::vector<std::string>{"Import: Unable to retrieve json http://x.test/no"});

    // an address with a variable waits for the data; its JSON stays exactly as read
    const std::string block =
        R"({"type":"import","url":"http://x.test/{$name}.json","visibility":{"device":"mobile"}})";
    MemoryResources counted = feeds();
    bool completed = false;
    // The expansion completes although the import is left in place: an address that still holds a
    // variable is skipped, not treated as a failure.
    JSON::Value kept = expanded(block, counted, &completed);
    EXPECT_TRUE(completed);
    EXPECT_EQ(counted.asked, 0u);
    // Compares the JSON text of both values, so members the import does not use, such as
    // "visibility", must survive as well.
    EXPECT_EQ(std::string(kept.c_str()), std::string(parse(block).c_str()));
    auto personal = Document(parse(documentOf(block))).personalize(parse(R"({"name":"one"})"));
    page = html(*personal, counted);
    EXPECT_EQ(page.errors, std::vector<std::string>{});
    EXPECT_NE(page.text.find(">imported</td>"), std::string::npos);
    EXPECT_EQ(errorOf([] { Document(parse(documentOf(R"({"type":"feed","url":"{if"})"))).personalize(parse("{}")); })
                  .rfind("Personalization: ", 0),
              0u);
}

// Eight nested levels are allowed, and the ninth is refused before its download, so self.json is
// fetched eight times. In deep.json the feed stands before the import, so at the eighth file the
// feed is the first to exceed the limit and the error carries its name.
TEST(Import, SelfImportStopsAtDepthEight)
{
    struct Case
    {
        const char *file;
        const char *error;
        size_t downloads;
    } cases[] = {
        {"self.json", "Import: Too many nested imports", 8},
        // eight imports and, at the first seven depths, a feed with its two pictures
        {"deep.json", "Feed: Too many nested imports", 8 + 7 * 3},
    };
    for (const auto &test : cases)
    {
        const std::string block = R"({"type":"import","url":"http://x.test/)" + std::string(test.file) + R"("})";
        MemoryResources resources = feeds();
        Rendered page = html(Document(parse(documentOf(block))), resources);
        EXPECT_EQ(page.errors, std::vector<std::string>{test.error}) << test.file;
        EXPECT_EQ(resources.asked, test.downloads) << test.file;

        MemoryResources expanding = feeds();
        // Starts as true, so a false afterwards must have come from expanded().
        bool completed = true;
        expanded(block, expanding, &completed);
        EXPECT_FALSE(completed) << "an expansion that failed is never delivered";
        // Expanding fetches feeds but not their pictures. For deep.json that makes 8 imports and 7
        // feeds, 15 in all, where rendering needs 8 + 7 * 3 = 29.
        EXPECT_EQ(expanding.asked, test.file == std::string("self.json") ? 8u : 8u + 7u) << test.file;
    }
}

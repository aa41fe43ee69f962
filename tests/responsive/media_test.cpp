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
using ResponsiveTest::errorOf;
using ResponsiveTest::MemoryResources;
using ResponsiveTest::parse;
using ResponsiveTest::png;

namespace
{

std::string documentOf(const std::string &blocks, int version = 28)
{
    return R"({"version":)" + std::to_string(version) + R"(,"content":{"blocks":[)" + blocks + "]}}";
}

struct Rendered
{
    std::string text;
    std::vector<std::string> errors;
};

Rendered html(const Document &document, Resources &resources, unsigned flags = Flags::noInlining)
{
    Rendered out;
    document.html(
        &resources,
        [&out](std::string &&page, const auto &errors)
        {
            out.text = std::move(page);
            out.errors.assign(errors.begin(), errors.end());
        },
        flags);
    return out;
}

Rendered html(const std::string &blocks, unsigned flags = Flags::noInlining, int version = 28)
{
    MemoryResources resources;
    return html(Document(parse(documentOf(blocks, version))), resources, flags);
}

/// From the cell's start tag through the end of its content, before the expander.
std::string videoCell(const std::string &page)
{
    size_t at = page.find("<td class=\"wrapper last\">");
    if (at == std::string::npos) return "(no row)";
    size_t start = page.find("<td width=", at);
    return page.substr(start, page.find("</td><!--[if !mso]>", start) - start);
}

class Rewriter : public LinkModifier
{
public:
    void replaceLink(Link &link) override { link.url("https://changed.example/"); }
};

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
    for (std::string wrong : {std::string("https://www.youtube.com/watch?v=abcdefghi_"), "https://www.youtube.com/embed/" +
                                                                                std::string(id) + "x",
                              std::string("https://www.youtube.com/watch?v=") + id + "#t", std::string("ftp://youtu.be/") + id,
                              std::string("https://vimeo.com/groups/shorts/901"), std::string("https://vimeo.com/12a"),
                              std::string("https://evil.example/?u=youtu.be/") + id})
        EXPECT_EQ(errorOf([&] { providers.parse(wrong); }), "Video: Invalid video URL: " + wrong);
    EXPECT_EQ(errorOf([] { YouTube().parse("https://vimeo.com/1"); }), "Video: This is not a YouTube video");
    EXPECT_EQ(errorOf([] { Vimeo().parse("https://youtu.be/abcdefghijk"); }), "Video: This is not a Vimeo video");
    EXPECT_EQ(YouTube().embed(id), "https://www.youtube.com/embed/" + std::string(id));
    EXPECT_EQ(Vimeo().embed("5"), "https://player.vimeo.com/video/5");
    EXPECT_EQ(providers.parse("vimeo.com/5").width(580), 580);
    EXPECT_EQ(providers.parse("vimeo.com/5").height(580), 326);
}

TEST(Video, CellsAndPlayer)
{
    const std::string video = std::string("https://youtu.be/") + id;
    const std::string still = "http://" + Hosts::thumbnails + "/youtube/" + id;
    struct Case
    {
        const char *what;
        std::string block;
        unsigned flags;
        std::string cell;
    } cases[] = {
        {"natural size, left, linked to the video",
         R"({"type":"video","url":")" + video + R"("})", 0,
         R"(align="left"><a href=")" + video + R"(" title=""><img src=")" + still +
             R"(" width="480" height="360" style="width:480px;"></a>)"},
        {"300 wide scales to 225, a link of its own, align right",
         R"({"type":"video","source":")" + video +
             R"(","link":"https://page.example/","align":"right","padding":{"left":140,"right":140}})",
         0,
         R"(align="right"><a href="https://page.example/" title=""><img src=")" + still +
             R"(" width="300" height="225" style="width:300px;"></a>)"},
        {"the player only in the web version",
         R"({"type":"video","url":")" + video + R"(","embed":"yes"})", Flags::webVersion,
         R"(align="left"><iframe allowfullscreen="allowfullscreen" src="https://www.youtube.com/embed/)" +
             std::string(id) + R"(" width="480" height="360"></iframe>)"},
        {"embed without the web version writes the still",
         R"({"type":"video","url":")" + video + R"(","embed":true,"align":3})", 0,
         R"(align="3"><a href=")" + video + R"(" title=""><img src=")" + still +
             R"(" width="480" height="360" style="width:480px;"></a>)"},
        {"embed 0 in the web version is no player",
         R"({"type":"video","url":")" + video + R"(","embed":0})", Flags::webVersion,
         R"(align="left"><a href=")" + video + R"(" title=""><img src=")" + still +
             R"(" width="480" height="360" style="width:480px;"></a>)"},
    };
    for (const auto &test : cases)
    {
        Rendered page = html(test.block, Flags::noInlining | test.flags);
        EXPECT_EQ(page.errors, std::vector<std::string>{}) << test.what;
        std::string cell = videoCell(page.text);
        std::string align = test.cell.substr(0, test.cell.find('>'));
        EXPECT_NE(cell.substr(0, cell.find('>')).find(align), std::string::npos) << test.what;
        EXPECT_EQ(cell.substr(cell.find('>')), test.cell.substr(test.cell.find('>'))) << test.what;
    }
    // Vimeo at the full width of 580: 580 by 326
    std::string vimeo = videoCell(html(R"({"type":"video","url":"https://vimeo.com/42"})").text);
    EXPECT_NE(vimeo.find(R"(width="580" height="326" style="width:580px;")"), std::string::npos) << vimeo;

    // the address as personalised
    MemoryResources resources;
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
    resources.files[still] = png(480, 360);
    Document document(parse(documentOf(R"({"type":"video","url":")" + video + R"("},{"type":"video","url":")" +
                                       video + R"(","link":"https://x.example/"})")));
    Rendered page = html(document, resources, Flags::noInlining | Flags::embedImages);
    EXPECT_EQ(page.errors, std::vector<std::string>{});
    EXPECT_EQ(page.text.find(still), std::string::npos) << "both stills refer to the part";
    EXPECT_NE(page.text.find("src=\"cid:"), std::string::npos);

    // the web version downloads nothing
    size_t asked = resources.asked;
    page = html(document, resources, Flags::noInlining | Flags::embedImages | Flags::webVersion);
    EXPECT_EQ(resources.asked, asked);
    EXPECT_NE(page.text.find("src=\"" + still + "\""), std::string::npos);

    MemoryResources empty;
    page = html(document, empty, Flags::noInlining | Flags::embedImages);
    EXPECT_EQ(page.errors, (std::vector<std::string>{"Video: Unable to retrieve video image " + still,
                                                     "Video: Unable to retrieve video image " + still}));
}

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
        EXPECT_EQ(page.find("href=\"" + video + "\"") == std::string::npos, version == 23) << version;
    }
    // rewrite settings run after the modifier
    Document own(parse(documentOf(R"({"type":"video","url":")" + video +
                                  R"(","rewrite":{"links":[{"params":{"s":"1"}}]}})")));
    auto changed = own.modify(rewriter);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->json().get("content").get("blocks").get(0).get("link").get("url").c_str(),
              std::string("https://changed.example/?s=1"));

    // a personalised address; the template stays in the JSON
    Document personal(parse(documentOf(R"({"type":"video","url":"https://vimeo.com/{$n}"})")));
    EXPECT_EQ(personal.json().get("content").get("blocks").get(0).get("url").c_str(), std::string("https://vimeo.com/{$n}"));
    EXPECT_EQ(errorOf([&] { Document(parse(documentOf(R"({"type":"video","url":"{$x"})"))).personalize(parse("{}")); })
                  .rfind("Personalization: ", 0),
              0u);
}

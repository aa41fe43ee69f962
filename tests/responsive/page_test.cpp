#include "responsive/htmlcreator.h"
#include "responsive/pagehelpers.h"
#include "responsive/result.h"
#include "responsive/stylesheet.h"
#include "responsive/variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Norvander;
using namespace Norvander::Responsive;
using ResponsiveTest::documentWith;
using ResponsiveTest::HeldResources;
using ResponsiveTest::parse;

namespace
{

const std::string doctype = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN "
                            "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n";

struct Page
{
    std::string html;
    std::vector<std::string> errors;
    int calls = 0;
};

/// The page of a document rendered through Result, with resources that answer at once.
Page render(const std::shared_ptr<const DocumentImplementation> &document, unsigned flags,
            const std::shared_ptr<const Tessarin::Data> &data = {})
{
    HeldResources resources;
    Result result(document, &resources, flags, data);
    resources.answer();
    Page page;
    result.html(
        [&page](Html::Dom::Document &&html, const std::vector<std::string> &errors)
        {
            page.html = html.html(false);
            page.errors = errors;
            ++page.calls;
        });
    EXPECT_EQ(page.calls, 1);
    return page;
}

Page render(const std::string &json, unsigned flags, const std::vector<std::string> &blocks = {})
{
    return render(documentWith(json, blocks), flags);
}

/// The text between `open` (which must be there) and the next `close`.
std::string between(const std::string &text, const std::string &open, const std::string &close)
{
    size_t start = text.find(open);
    EXPECT_NE(start, std::string::npos) << open << " in\n" << text;
    if (start == std::string::npos) return {};
    start += open.size();
    return text.substr(start, text.find(close, start) - start);
}

std::string styleOf(const std::string &html)
{
    return between(html, "<style rel=\"stylesheet\" type=\"text/css\">", "</style>");
}

/// The start tag that begins with `start`.
std::string tagOf(const std::string &html, const std::string &start)
{
    return start + between(html, start, ">") + ">";
}

TEST(Page, Skeleton)
{
    Page page = render(R"({"subject": "a < b", "content": {}})", Flags::noInlining);
    EXPECT_TRUE(page.errors.empty());
    const Stylesheet::Version &sheet = Stylesheet::instance().version(28);
    EXPECT_EQ(page.html,
              doctype +
                  "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                  "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
                  "<meta name=\"viewport\" content=\"width=device-width\">"
                  "<!--[if !mso]><!-- --><meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\"><!--<![endif]-->"
                  "<style rel=\"stylesheet\" type=\"text/css\">" +
                  sheet.full().compact() +
                  "</style><title>a &lt; b</title></head><body>"
                  "<table class=\"body\"><tr><td valign=\"top\"><table class=\"container\" align=\"center\"><tr>"
                  "<td style=\"padding:0px;\"></td></tr></table></td></tr></table>"
                  "</body></html>\n");
}

TEST(Page, Heads)
{
    const Stylesheet &sheets = Stylesheet::instance();
    std::vector<std::string> block = {R"({"images": 1})"};
    struct Case
    {
        const char *what;
        int64_t version;
        unsigned flags;
        const std::string &style;
        bool inlined;
    } cases[] = {
        {"28, flags 0: the compact media query only", 28, 0, sheets.version(28).head().compact(), true},
        {"28, readable", 28, Flags::formatted, sheets.version(28).head().formatted(), true},
        {"28, no inlining: the full sheet", 28, Flags::noInlining, sheets.version(28).full().compact(), false},
        {"28, complete sheet and inlined", 28, Flags::completeStylesheet, sheets.version(28).full().compact(), true},
        {"28, readable complete sheet", 28, Flags::completeStylesheet | Flags::formatted,
         sheets.version(28).full().formatted(), true},
        {"19, flags 0: set 2 whole", 19, 0, sheets.version(19).full().compact(), true},
        {"17, flags 0: set 0 whole", 17, 0, sheets.version(17).full().compact(), true},
        {"27 has its own head", 27, 0, sheets.version(27).head().compact(), true},
    };
    for (const auto &test : cases)
    {
        Page page = render(R"({"content": {}, "version": )" + std::to_string(test.version) + "}", test.flags, block);
        // One style element, holding exactly the chosen text.
        EXPECT_EQ(page.html.find("<style"), page.html.rfind("<style")) << test.what;
        EXPECT_EQ(styleOf(page.html), test.style) << test.what;
        std::string body = tagOf(page.html, "<body");
        std::string frame = tagOf(page.html, "<table class=\"body\"");
        std::string container = tagOf(page.html, "<table class=\"container\"");
        std::string expander = tagOf(page.html, "<td class=\"expander\"");
        if (test.inlined)
        {
            EXPECT_NE(body.find("min-width:100%"), std::string::npos) << test.what << ": " << body;
            EXPECT_NE(frame.find("height:100%"), std::string::npos) << test.what << ": " << frame;
            EXPECT_NE(container.find("width:580px"), std::string::npos) << test.what << ": " << container;
            EXPECT_NE(expander.find("visibility:hidden"), std::string::npos) << test.what << ": " << expander;
            EXPECT_NE(expander.find("padding:0!important"), std::string::npos) << test.what << ": " << expander;
        }
        else
        {
            EXPECT_EQ(body, "<body>") << test.what;
            EXPECT_EQ(frame, "<table class=\"body\">") << test.what;
            EXPECT_EQ(expander, "<td class=\"expander\">") << test.what;
        }
    }
    Page formatted = render(R"({"content": {}})", Flags::formatted, block);
    EXPECT_EQ(styleOf(formatted.html).rfind("/* This CSS applies to JSON documents created with version 28", 0), 0u);
    EXPECT_EQ(styleOf(render(R"({"content": {}})", 0, block).html).size(), 2836u);
}

TEST(Page, Fonts)
{
    struct Case
    {
        const char *what;
        const char *json;
        const char *style;
    } cases[] = {
        {"version 15, empty font", R"({"version": 15, "font": {}})",
         "color:#000000;font-family:Arial, Helvetica, sans-serif;line-height:1em;"},
        {"version 15 reads no weight", R"({"version": 15, "font": {"weight": "bold", "line-height": "2em"}})",
         "color:#000000;font-family:Arial, Helvetica, sans-serif;line-height:2em;"},
        {"version 18, empty font", R"({"version": 18, "font": {}})", ""},
        {"version 18, everything",
         R"({"version": 18, "font": {"family": "Georgia", "color": "#111", "lineHeight": "3em", "weight": "bold",
             "style": "italic", "size": 14}})",
         "color:#111;font-family:Georgia;font-size:14;font-style:italic;font-weight:bold;line-height:3em;"},
        {"background wins over backgroundColor", R"({"background": {"color": "#fff"}, "backgroundColor": "#000"})",
         "background-color:#fff;"},
        {"background-color alone", R"({"background-color": "#000"})", "background-color:#000;"},
        {"page css after page attributes", R"({"css": {"margin": "1px"}, "attributes": {"id": "p"}})", "margin:1px;"},
    };
    for (const auto &test : cases)
    {
        JSON::Value json = parse(test.json);
        json.set("content", JSON::Value(fjson_type_object));
        Page page = render(json.c_str(), Flags::noInlining);
        std::string body = tagOf(page.html, "<body");
        std::string expected = *test.style ? std::string("<body style=\"") + test.style + "\">" : "<body>";
        if (json.contains("attributes")) expected = std::string("<body id=\"p\" style=\"") + test.style + "\">";
        EXPECT_EQ(body, expected) << test.what;
    }
    // The page background also colours the outer layout table.
    Page page = render(R"({"backgroundColor": "#0a0", "content": {"backgroundColor": "#00a"}})", Flags::noInlining);
    EXPECT_EQ(tagOf(page.html, "<table class=\"body\""), "<table class=\"body\" style=\"background-color:#0a0;\">");
    EXPECT_EQ(tagOf(page.html, "<table class=\"container\""),
              "<table class=\"container\" align=\"center\" style=\"background-color:#00a;\">");
    EXPECT_NE(page.html.find("<td style=\"background-color:#00a;padding:0px;\">"), std::string::npos) << page.html;
}

TEST(Page, ContentProperties)
{
    Page padded = render(R"({"content": {"css": {"padding": "10px"}}})", Flags::noInlining);
    EXPECT_EQ(tagOf(padded.html, "<table class=\"container\""),
              "<table class=\"container\" align=\"center\" style=\"padding:10px;\">");
    EXPECT_NE(padded.html.find("<tr><td style=\"padding:0px;\"></td>"), std::string::npos) << padded.html;

    Page named = render(R"({"content": {"attributes": {"id": "x"}}})", Flags::noInlining);
    EXPECT_EQ(tagOf(named.html, "<table class=\"container\""), "<table class=\"container\" align=\"center\" id=\"x\">");
    EXPECT_NE(named.html.find("<tr><td id=\"x\" style=\"padding:0px;\"></td>"), std::string::npos) << named.html;
}

TEST(Page, TrackingPixel)
{
    const std::string pixel = "<img src=\"https://t.example/p.gif\" width=\"1\" height=\"1\" alt=\"\"";
    struct Case
    {
        const char *what;
        const char *tracking;
        int images;
        unsigned flags;
        bool added;
    } cases[] = {
        {"images shown, flags 0", R"({"pixel": "https://t.example/p.gif"})", 1, 0, false},
        {"embedding images", R"({"pixel": "https://t.example/p.gif"})", 1, Flags::embedImages, true},
        {"force no is a string", R"({"pixel": "https://t.example/p.gif", "force": "no"})", 1, 0, true},
        {"force false", R"({"pixel": "https://t.example/p.gif", "force": false})", 1, 0, false},
        {"no images", R"({"pixel": "https://t.example/p.gif"})", 0, 0, true},
        {"no pixel, even embedding", R"({"force": true})", 1, Flags::embedImages, false},
    };
    for (const auto &test : cases)
    {
        Page page = render(std::string(R"({"content": {}, "tracking": )") + test.tracking + "}", test.flags,
                           {R"({"images": )" + std::to_string(test.images) + "}"});
        size_t at = page.html.find(pixel);
        EXPECT_EQ(at != std::string::npos, test.added) << test.what << "\n" << page.html;
        // The last child of the body.
        if (at != std::string::npos)
        {
            EXPECT_EQ(page.html.find("></body>", at), page.html.find('>', at)) << test.what;
        }
        if (!test.added)
        {
            EXPECT_EQ(page.html.find("width=\"1\""), std::string::npos) << test.what;
        }
    }
}

TEST(Page, ReadyAtOnce)
{
    HeldResources resources;
    Result result(documentWith(R"({"content": {}})", {R"({"text": "hello"})"}), &resources, 0, {});
    EXPECT_TRUE(result.ready());
    bool called = false;
    result.html(
        [&called](Html::Dom::Document &&page, const std::vector<std::string> &errors)
        {
            called = true;
            EXPECT_TRUE(errors.empty());
            EXPECT_NE(page.html(false).find(">hello</p>"), std::string::npos);
        });
    EXPECT_TRUE(called);
}

TEST(Page, RequestsWaitForTheDownloads)
{
    HeldResources resources;
    Result result(documentWith(R"({"content": {}})", {R"({"measure": "https://i.example/a.png", "failing": "late"})",
                                                      R"({"measure": "https://i.example/b.png", "text": "b"})"}),
                  &resources, Flags::ignoreErrors, {});
    EXPECT_FALSE(result.ready());
    EXPECT_EQ(resources.held(), 2u);
    std::vector<std::string> order;
    std::vector<const std::vector<std::string> *> lists;
    for (const char *name : {"first", "second"})
        result.html(
            [&, name](Html::Dom::Document &&page, const std::vector<std::string> &errors)
            {
                order.emplace_back(name);
                lists.push_back(&errors);
                EXPECT_EQ(errors, std::vector<std::string>{"late"}) << name;
                // Errors ignored: the page is complete.
                EXPECT_NE(page.html(false).find(">b</p>"), std::string::npos) << name;
            });
    EXPECT_TRUE(order.empty());
    resources.answer();
    EXPECT_TRUE(result.ready());
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], lists[1]) << "one list for both";
    // A request after completion is answered at once with the same errors.
    bool late = false;
    result.html([&late](Html::Dom::Document &&, const std::vector<std::string> &errors)
                { late = errors == std::vector<std::string>{"late"}; });
    EXPECT_TRUE(late);
}

TEST(Page, Errors)
{
    struct Case
    {
        const char *what;
        std::string json;
        std::vector<std::string> blocks;
        unsigned flags;
        bool withData;
        std::vector<std::string> errors;
        bool complete;
    } cases[] = {
        {"a download error, flags 0",
         R"({"content": {}})",
         {R"({"measure": "https://i.example/a.png", "failing": "no image"})"},
         0,
         false,
         {"no image"},
         false},
        {"the same, errors ignored",
         R"({"content": {}})",
         {R"({"measure": "https://i.example/a.png", "failing": "no image"})"},
         Flags::ignoreErrors,
         false,
         {"no image"},
         true},
        {"prepare throws",
         R"({"content": {}})",
         {R"({"throws": "cannot"})", R"({"text": "kept"})"},
         0,
         false,
         {"cannot"},
         false},
        {"prepare throws, errors ignored: the other block stays",
         R"({"content": {}})",
         {R"({"throws": "cannot"})", R"({"text": "kept"})"},
         Flags::ignoreErrors,
         false,
         {"cannot"},
         true},
        {"a content template that fails", R"({"content": "<p>{if}</p>"})", {}, 0, true, {"Personalization: "}, false},
        {"a subject that fails", R"({"subject": "{if}", "content": {}})", {}, 0, true, {"Personalization: "}, false},
        {"a subject that fails quietly",
         R"({"subject": "{if}", "content": {}})",
         {},
         Flags::ignoreErrors,
         true,
         {},
         true},
    };
    auto data = std::make_shared<const Variables>(parse(R"({"x": "1"})"));
    for (const auto &test : cases)
    {
        Page page = render(documentWith(test.json, test.blocks), test.flags,
                           test.withData ? std::shared_ptr<const Tessarin::Data>(data) : nullptr);
        ASSERT_EQ(page.errors.size(), test.errors.size()) << test.what;
        for (size_t i = 0; i < test.errors.size(); ++i)
            EXPECT_EQ(page.errors[i].rfind(test.errors[i], 0), 0u) << test.what << ": " << page.errors[i];
        if (test.complete)
            EXPECT_NE(page.html.find("</html>"), std::string::npos) << test.what;
        else
            EXPECT_EQ(page.html, doctype + "\n") << test.what;
    }
}

TEST(Page, HtmlContent)
{
    auto data = std::make_shared<const Variables>(parse(R"({"name": "Ann"})"));
    Page page = render(documentWith(R"({"content": "<p>Hello {$name}</p>"})", {}), 0, data);
    EXPECT_TRUE(page.errors.empty());
    EXPECT_NE(page.html.find("<body><p>Hello Ann</p></body>"), std::string::npos) << page.html;
    EXPECT_EQ(page.html.find("<style"), std::string::npos);
}

TEST(Page, HtmlCreator)
{
    struct Case
    {
        const char *what;
        std::vector<std::string> blocks;
        unsigned flags;
        std::vector<std::string> errors;
        bool built;
    } cases[] = {
        {"built after the downloads", {R"({"measure": "https://i.example/a.png", "text": "a"})"}, 0, {}, true},
        {"an error leaves the page empty", {R"({"throws": "cannot"})", R"({"text": "a"})"}, 0, {"cannot"}, false},
        {"unless errors are ignored",
         {R"({"measure": "https://i.example/a.png", "failing": "late"})", R"({"text": "a"})"},
         Flags::ignoreErrors,
         {"late"},
         true},
    };
    for (const auto &test : cases)
    {
        HeldResources resources;
        auto document = documentWith(R"({"content": {}})", test.blocks);
        Html::Dom::Document page = emptyPage();
        std::vector<std::string> errors;
        bool finished = false;
        auto *creator = new HTMLCreator(
            [&](const Errors &collected)
            {
                finished = true;
                errors = collected.texts();
                // The page is complete when the final callback runs.
                EXPECT_EQ(page.html(false).find(">a</p>") != std::string::npos, test.built) << test.what;
            },
            &resources, &page, document, test.flags);
        for (const auto &element : document->elements())
            creator->prepare(*element);
        creator->run();
        resources.answer();
        EXPECT_TRUE(finished) << test.what;
        EXPECT_EQ(errors, test.errors) << test.what;
        if (!test.built)
        {
            EXPECT_EQ(page.html(false), doctype + "\n") << test.what;
        }
    }
}

TEST(Page, OnlyEnabledRows)
{
    std::vector<std::string> blocks = {R"({"text": "mail", "visibility": {"client": "mailonly"}})",
                                       R"({"text": "web", "visibility": {"client": "webonly"}})",
                                       R"({"text": "both"})"};
    struct Case
    {
        unsigned flags;
        std::vector<std::string> rows;
    } cases[] = {{Flags::noInlining, {"mail", "both"}}, {Flags::noInlining | Flags::webVersion, {"web", "both"}}};
    for (const auto &test : cases)
    {
        Page page = render(R"({"content": {}})", test.flags, blocks);
        std::vector<std::string> rows;
        for (size_t at = page.html.find("<p>"); at != std::string::npos; at = page.html.find("<p>", at + 1))
            rows.push_back(between(page.html.substr(at), "<p>", "</p>"));
        EXPECT_EQ(rows, test.rows) << test.flags;
        // A disabled block writes nothing at all, not even its row table.
        size_t tables = 0;
        for (size_t at = page.html.find("<table class=\"row\""); at != std::string::npos;
             at = page.html.find("<table class=\"row\"", at + 1))
            ++tables;
        EXPECT_EQ(tables, 2u) << test.flags;
    }
}

} // namespace

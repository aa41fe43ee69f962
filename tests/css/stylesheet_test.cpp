/*
 * Checks how a stylesheet is parsed and printed and how its rules are written into the style
 * attributes of a page. The sheet has two ways to do that, inlinize and inlinizeEach, and much of
 * the file runs both over copies of one page and demands equal results. Hand-written rows fix what
 * the right result is; generated sheets and trees and the HTML of sample messages then widen the
 * comparison. The random generators have fixed seeds, so a failure comes back on the next run. The
 * last tests cover a deep page and one sheet shared by threads.
 */
#include "css/base.h"
#include "css/stylesheet.h"
#include "html/document.h"
#include "html/node.h"
#include "marked.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Norvander;
using Html::Dom::Document;
using Html::Dom::Node;
using Stylesheet = CSS::Stylesheet<Document, Node>;

namespace
{

// The text goes in as it is, with no brace added, and the caller may append more to the returned
// sheet.
std::unique_ptr<Stylesheet> sheet(const std::string &text)
{
    auto sheet = std::make_unique<Stylesheet>();
    sheet->append(text.data(), text.size());
    return sheet;
}

Document page(const std::string &html)
{
    return Document(html.data(), html.size(), "utf-8", true);
}

/// The style attribute of the element marked "mark", or "(none)".
std::string markedStyle(const Document &document)
{
    Node node = CssTests::marked(document);
    // Kept apart from "(none)", so that a page whose mark got lost cannot pass for an element
    // without a style.
    if (node.node() == nullptr) return "(no element)";
    XML::xmlChar *value = XML::xmlGetProp(node.node(), reinterpret_cast<const XML::xmlChar *>("style"));
    std::string style = value != nullptr ? reinterpret_cast<const char *>(value) : "(none)";
    // xmlGetProp returns a copy that the caller owns. It is freed after style has taken its own
    // copy of the text.
    if (value != nullptr) XML::free(value);
    return style;
}

/// Both inliners over two copies of one page: the pages they give, which must be the same.
std::pair<std::string, std::string> bothWays(const Stylesheet &sheet, const std::string &html)
{
    // Inlining changes the page it is given, so each way needs a page parsed for itself.
    Document fast = page(html), each = page(html);
    sheet.inlinize(fast);
    sheet.inlinizeEach(each);
    return {fast.html(false), each.html(false)};
}

} // namespace

// Rules are printed first, one per line, and the kept at-rules after them, wherever they stood in
// the text. An @import counts only before the first rule. A later one, like @charset, is dropped
// but leaves an empty first compound, which shows as the blank before p in " p{color:red;}" and
// makes p a descendant of anything.
TEST(Stylesheet, ParsingAndText)
{
    struct Row
    {
        const char *name;
        const char *css;
        const char *text;
        size_t imports;
    } rows[] = {
        {"plain rules, one per line", "a, b { color : red } p{margin:0}", "a,b{color:red;}\np{margin:0;}\n", 0},
        {"an import first counts", "@import 'a.css' screen; p{color:red}", "p{color:red;}\n", 1},
        {"url(...) import", "@import url(a.css); p{color:red}", "p{color:red;}\n", 1},
        {"an import after a rule goes to the next rule's selectors", "p{} @import 'a.css'; p{color:red}",
         "p{}\n p{color:red;}\n", 0},
        {"@charset leaves an empty first compound", "@charset 'x'; p{color:red}", " p{color:red;}\n", 0},
        {"CDO and CDC skipped", "<!-- p{color:red} -->", "p{color:red;}\n", 0},
        {"at-rules after the rules, as written", "@media print{p{color:red}} p{color:blue}",
         "p{color:blue;}\n@media print{p{color:red}}", 0},
        {"@font-face and a statement at-rule", "@font-face { font-family: x } @namespace x; a{b:c}",
         "a{b:c;}\n@font-face { font-family: x }@namespace x;", 0},
        {"comments dropped from an at-rule", "@media /* c */ screen { a { b: c } }", "@media  screen { a { b: c } }",
         0},
        {"a rule without a brace has no declarations", "p color red", "p color red{}\n", 0},
    };
    for (const Row &row : rows)
    {
        auto parsed = sheet(row.css);
        EXPECT_EQ(parsed->toString(), row.text) << row.name;
        EXPECT_EQ(parsed->imports.size(), row.imports) << row.name;
    }
    // A second append adds its rules behind the first ones and does not replace them. 12 is the
    // length of the text.
    auto twoTexts = sheet("p{color:red}");
    twoTexts->append(".x{margin:0}", 12);
    EXPECT_EQ(twoTexts->toString(), "p{color:red;}\n.x{margin:0;}\n") << "a second style element";
    // The url is stored decoded: \62 is b, and the dot ends the escape.
    EXPECT_EQ(sheet("@import 'a\\62.css';")->imports.front().url, "ab.css");
}

// Between rules importance decides first, then specificity, then the later place. A rule counts
// with the largest of its selectors that match: "div p, .x" applies with 256 for .x, not with 2,
// yet loses to a later .x rule of equal weight. Inline declarations beat normal ones from rules
// but not important ones. Results are printed in name order, whatever the order of writing.
TEST(Stylesheet, Inlining)
{
    struct Row
    {
        const char *name;
        const char *css;
        // Null means that the element gets no style attribute at all. The text is put between
        // single quotes, so it must not contain one.
        const char *style;
        // The expected attribute, or "(none)". An element that no rule matches keeps its text byte
        // for byte, while a matched one is written anew, even by an empty rule: "Color: red" comes
        // back as "color:red;".
        const char *result;
    } rows[] = {
        {"the example", "p { margin: 0; color: red }", "COLOR: blue; padding: 2px", "color:blue;margin:0;padding:2px;"},
        {"an import is skipped", "@import 'a.css'; p{color:red}", nullptr, "color:red;"},
        {"a late import joins a selector list", "p{} @import 'a.css'; p{color:red}", nullptr, "color:red;"},
        {"@charset, then a descendant of anything", "@charset 'x'; p{color:red}", nullptr, "color:red;"},
        {"CDO and CDC", "<!-- p{color:red} -->", nullptr, "color:red;"},
        {"@media never inlined", "@media print{p{color:red}} p{color:blue}", nullptr, "color:blue;"},
        {"@media alone leaves the element alone", "@media all{p{color:red}}", "a: b", "a: b"},
        {"* never applied", "*{color:red}", nullptr, "(none)"},
        {"unknown pseudo-classes never applied", "p:hover, .x:hover{color:red}", nullptr, "(none)"},
        {"the later rule wins", "p{color:red} p{color:blue}", nullptr, "color:blue;"},
        {"higher specificity wins", ".x{color:red} p{color:blue}", nullptr, "color:red;"},
        {"the largest matching selector counts", "div p, .x{color:red} .x{color:blue}", nullptr, "color:blue;"},
        {"importance wins", "p{color:red!important} .x{color:blue}", nullptr, "color:red!important;"},
        {"a later important one wins", "#t{color:red} p{color:blue!important}", nullptr, "color:blue!important;"},
        {"shorthand, then longhand", "p{padding:0} p{padding-left:5px}", nullptr, "padding:0;padding-left:5px;"},
        {"important shorthand keeps the longhand out", "p{padding:0!important} p{padding-left:5px}", nullptr,
         "padding:0!important;"},
        {"more specific shorthand keeps the longhand out", ".x{margin:0} p{margin-top:5px}", nullptr, "margin:0;"},
        {"longhand, then shorthand: both", "p{padding-left:5px} p{padding:0}", nullptr, "padding:0;padding-left:5px;"},
        {"an inline shorthand removes the longhands", "p{padding-left:5px;padding-top:1px;color:red}", "padding:1px",
         "color:red;padding:1px;"},
        {"an inline longhand beside a rule's shorthand", "p{margin:0}", "margin-top:2px", "margin:0;margin-top:2px;"},
        {"inline beats the rule", "#t{color:red}", "color:blue", "color:blue;"},
        {"inline !important does not beat an important rule", "p{color:red!important}", "color:blue!important",
         "color:red!important;"},
        {"inline !important kept", "p{margin:0}", "color:blue !important;", "color:blue!important;margin:0;"},
        {"an unmatched element is left byte for byte", "div{color:red}", " COLOR : red ;  x", " COLOR : red ;  x"},
        {"a matched element is rewritten", "p{}", nullptr, "(none)"},
        {"an empty rule reaches the element", "p{} p{margin:0}", "Color: red", "color:red;margin:0;"},
    };
    for (const Row &row : rows)
    {
        // The element can be reached as p, #t, .x and div p, which gives the rows four different
        // specificities to play against each other.
        std::string html = "<div><p mark id=t class=x";
        if (row.style != nullptr) html += std::string(" style='") + row.style + "'";
        html += ">a</p></div>";
        auto parsed = sheet(row.css);
        Document fast = page(html), each = page(html);
        parsed->inlinize(fast);
        parsed->inlinizeEach(each);
        // Just one of the two pages is compared with the row; the next check ties the other to it
        // and covers the rest of the page too.
        EXPECT_EQ(markedStyle(each), row.result) << row.name;
        EXPECT_EQ(fast.html(false), each.html(false)) << row.name;
    }
}

TEST(Stylesheet, StyleElementsStay)
{
    const char *html = "<html><head><style>p{color:red}</style></head><body><p>a</p><b>b</b></body></html>";
    auto parsed = sheet("p{color:red} b{font-weight:bold}");
    auto [fast, each] = bothWays(*parsed, html);
    EXPECT_EQ(fast, each);
    // The style element has to survive with its text unchanged, although its rule has been applied
    // to the p.
    EXPECT_NE(fast.find("<style>p{color:red}</style>"), std::string::npos) << fast;
    EXPECT_NE(fast.find("<p style=\"color:red;\">a</p><b style=\"font-weight:bold;\">b</b>"), std::string::npos)
        << fast;
}

TEST(Stylesheet, Base)
{
    // The name is the part before the first hyphen, in the case it was written: "margin-top-x"
    // gives "margin" and "Margin-Top" gives "Margin".
    EXPECT_EQ(CSS::Base("padding-left").name(), "padding");
    EXPECT_EQ(CSS::Base("Margin-Top").name(), "Margin");
    EXPECT_EQ(CSS::Base("margin-top-x").name(), "margin");
    struct Row
    {
        const char *name;
        // A name without a hyphen gets the first message. One with a hyphen but another word than
        // padding or margin before it gets the second.
        const char *error;
    } rows[] = {
        {"color", "this is not a partial element"},
        {"padding", "this is not a partial element"},
        {"border-top", "not a padding or margin property"},
        {"paddingx-left", "not a padding or margin property"},
    };
    for (const Row &row : rows)
    {
        try
        {
            CSS::Base base(row.name);
            // Reached only when the constructor has not thrown, which is itself the failure.
            ADD_FAILURE() << row.name;
        }
        catch (const std::runtime_error &error)
        {
            EXPECT_STREQ(error.what(), row.error) << row.name;
        }
        // For the same names Base::of gives an empty result instead of throwing.
        EXPECT_TRUE(CSS::Base::of(row.name).empty()) << row.name;
    }
    EXPECT_EQ(CSS::Base::of("padding-left"), "padding");
}

namespace
{

/// A sheet of the supported forms over a small vocabulary, so that many rules meet many elements.
std::string generatedSheet(std::mt19937 &random, int rules)
{
    // The words fit those of generatedTree, with some in another case (B, Z, C), so that rules and
    // elements meet often and names are also compared across letter case.
    const char *names[] = {"div", "p", "span", "a", "td", "li", "table", "*", "B"};
    const char *classes[] = {"x", "y", "Z", "w"};
    const char *ids[] = {"a", "b", "C"};
    const char *attributes[] = {"[href]", "[title=t]", "[lang|=en]", "[class~=y]", "[data-x]"};
    const char *pseudos[] = {":first-child",  ":last-child",   ":only-child", ":first-of-type",
                             ":last-of-type", ":only-of-type", ":hover"};
    // The blank stands here twice, so two picks in five are descendant steps.
    const char *combinators[] = {" ", " ", " > ", " + ", " ~ "};
    // Two shorthands stand beside one longhand each, so that rules often compete over the same
    // space.
    const char *properties[] = {"color", "padding", "padding-left", "margin", "margin-top", "font-size"};
    auto pick = [&random](const auto &list) { return list[random() % std::size(list)]; };
    auto compound = [&]()
    {
        std::string text;
        // Picks the form of the compound: 0 is a name alone, 1 to 3 a name with a class, an
        // attribute or a pseudo-class, 4 and 7 a class, 5 an id, and 6 an attribute with a
        // pseudo-class.
        int kind = int(random() % 8);
        if (kind < 4) text += pick(names);
        if (kind == 1 || kind == 4 || kind == 7) text += std::string(".") + pick(classes);
        if (kind == 5) text += std::string("#") + pick(ids);
        if (kind == 2 || kind == 6) text += pick(attributes);
        if (kind == 3 || kind == 6) text += pick(pseudos);
        return text.empty() ? std::string("p") : text;
    };
    std::string css;
    for (int rule = 0; rule < rules; ++rule)
    {
        // About one rule in 25 has an at-rule before it, whose content must not reach the page.
        if (random() % 25 == 0) css += "@media screen { p { color: red } } ";
        int selectors = 1 + int(random() % 3);
        for (int s = 0; s < selectors; ++s)
        {
            if (s > 0) css += ", ";
            int compounds = 1 + int(random() % 3);
            for (int c = 0; c < compounds; ++c)
            {
                if (c > 0) css += pick(combinators);
                css += compound();
            }
        }
        css += " {";
        // Counts down to 0 inclusive, so a rule gets one to three declarations; the same property
        // may come up twice.
        for (int d = int(random() % 3); d >= 0; --d)
        {
            css += pick(properties);
            css += ": " + std::to_string(random() % 10) + "px";
            if (random() % 6 == 0) css += " !important";
            css += "; ";
        }
        css += "}\n";
    }
    return css;
}

// Writes a row of one to four elements and calls itself for the content of each until depth is 0.
// A depth of 5 therefore gives six levels, with up to 4^6 = 4096 elements on the lowest.
std::string generatedTree(std::mt19937 &random, int depth)
{
    const char *names[] = {"div", "p", "span", "a", "b", "i"};
    // Chosen for the edges of matching: a class list with a tab or two blanks, an empty data-x,
    // which counts as absent, en-GB for the |= test, and inline styles that meet the shorthands of
    // the rules.
    const char *attributes[] = {" class='x'",
                                " class='y  Z'",
                                " class='x\ty'",
                                " id='A'",
                                " id='b'",
                                " href='h'",
                                " title='t'",
                                " lang='en-GB'",
                                " data-x=''",
                                " style='color: blue; padding: 1px'",
                                " style='margin-left:3px'",
                                ""};
    std::string html;
    int children = 1 + int(random() % 4);
    for (int child = 0; child < children; ++child)
    {
        // Stray text and comments separate siblings, which changes the results of + and
        // :first-child.
        if (random() % 4 == 0) html += " text ";
        if (random() % 8 == 0) html += "<!--c-->";
        const char *name = names[random() % std::size(names)];
        html += std::string("<") + name;
        for (int a = int(random() % 3); a > 0; --a)
            html += attributes[random() % std::size(attributes)];
        html += ">";
        if (depth > 0) html += generatedTree(random, depth - 1);
        html += std::string("</") + name + ">";
    }
    return html;
}

// A file that cannot be opened gives an empty string and no error, so the caller has to check.
// Binary mode keeps the line ends as they are; unquoted handles both kinds.
std::string readFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/// Quoted-printable soft breaks and escapes undone, so that a page reads as its HTML part says.
std::string unquoted(const std::string &text)
{
    std::string out;
    // "a=3Db" becomes "a=b", and "=" before a line end vanishes together with it. An "=" followed
    // by anything else, or at the very end, stays, so ordinary attributes such as href="x" pass
    // unchanged.
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '=' || i + 1 >= text.size())
            out.push_back(text[i]);
        else if (text[i + 1] == '\n' || (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n'))
            i += text[i + 1] == '\r' ? 2 : 1;
        else if (i + 2 < text.size() && isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                 isxdigit(static_cast<unsigned char>(text[i + 2])))
        {
            out.push_back(char(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            // Skips the two hex digits; the loop itself steps over the "=".
            i += 2;
        }
        else
            out.push_back(text[i]);
    }
    return out;
}

/// The text of every style element of a page.
std::string styleElements(const Document &document)
{
    std::string css;
    document.traverse(
        [&css](Node &node)
        {
            if (node.node()->type == XML_ELEMENT_NODE &&
                strcmp(reinterpret_cast<const char *>(node.node()->name), "style") == 0)
            {
                // The text may be spread over several child nodes, so all are joined; nodes
                // without content are passed over.
                for (XML::xmlNode *child = node.node()->children; child != nullptr; child = child->next)
                    if (child->content != nullptr) css += reinterpret_cast<const char *>(child->content);
            }
            return true;
        });
    return css;
}

} // namespace

TEST(Stylesheet, IndexedEqualsEachRuleOnGeneratedPages)
{
    // Sheets and trees draw from this one generator, so a change in either helper shifts
    // everything generated after it.
    std::mt19937 random(20261227);
    for (int round = 0; round < 60; ++round)
    {
        // The sheets grow from 5 to 64 rules, while the depth of the trees goes round from 2 to 5.
        std::string css = generatedSheet(random, 5 + round);
        std::string html = "<html><body>" + generatedTree(random, 2 + round % 4) + "</body></html>";
        // The temporary sheet lives until the end of this statement, which is long enough, as
        // bothWays returns plain strings.
        auto [fast, each] = bothWays(*sheet(css), html);
        // Stops at the first difference and prints the sheet and the page, so that the case can be
        // taken out and replayed.
        ASSERT_EQ(fast, each) << css << "\n" << html;
        if (round == 0)
        {
            EXPECT_NE(fast.find("style="), std::string::npos) << "the rules reach some elements";
        }
    }
}

TEST(Stylesheet, IndexedEqualsEachRuleOnMailPages)
{
    const char *files[] = {"body.2.txt",           "body.3.txt",  "body.4.txt",
                           "body.5.txt",           "body.6.txt",  "body.7.txt",
                           "body.8.txt",           "body.9.txt",  "multipart-related-mhtml.txt",
                           "delivery-status2.txt", "issue358.txt"};
    std::mt19937 random(7);
    int pages = 0;
    for (const char *name : files)
    {
        std::string text = unquoted(readFile(std::string(KESTROM_VECTORS_DIR) + "/mimekit-testdata/messages/" + name));
        // Catches a missing file, which would otherwise just add no pages.
        ASSERT_FALSE(text.empty()) << name;
        // the HTML of the message, its transfer encoding undone without looking at the headers: both inliners
        // see the same bytes
        std::string lower = text;
        // Lower-cased byte by byte, so that positions found in this copy also hold in text.
        for (char &c : lower)
            c = char(tolower(static_cast<unsigned char>(c)));
        // One message may hold several HTML parts; each turn starts where the last part ended.
        for (size_t start = 0; (start = lower.find("<html", start)) != std::string::npos;)
        {
            size_t end = lower.find("</html>", start);
            // 7 is the length of "</html>", so that the end tag is included. A part without one
            // runs to the end of the text.
            end = end == std::string::npos ? text.size() : end + 7;
            std::string html = text.substr(start, end - start);
            start = end;
            Document parsed = page(html);
            // the page's own style elements, and generated rules to reach its elements
            std::string css = styleElements(parsed) + generatedSheet(random, 40);
            // The parsed page above serves only to collect the style elements; bothWays parses the
            // HTML again for each way.
            auto [fast, each] = bothWays(*sheet(css), html);
            EXPECT_EQ(fast, each) << name;
            ++pages;
        }
    }
    // As many as there are files, so that the test cannot pass by finding no HTML to compare.
    EXPECT_GE(pages, 11);
}

TEST(Stylesheet, DeepPage)
{
    // every one of 200 nested div tries a 30-compound chain that fails only at its left end
    std::string html = "<html><body>";
    for (int i = 0; i < 200; ++i)
        html += "<div>";
    html += "</body></html>";
    // The class stands nowhere on the page, so this rule may never apply. The second rule is there
    // to show that the same elements are reached at all.
    std::string css = ".none";
    for (int i = 0; i < 29; ++i)
        css += " div";
    css += " {color:red} div div {margin:0}";
    auto [fast, each] = bothWays(*sheet(css), html);
    EXPECT_EQ(fast, each);
    EXPECT_EQ(fast.find("color"), std::string::npos);
    // the outermost div too: its ancestor walk ends at the document node, which passes any element name
    size_t styled = 0;
    // Stepping on by one character finds the next match, and each of the 200 div must have exactly
    // this attribute.
    for (size_t at = 0; (at = fast.find("<div style=\"margin:0;\">", at)) != std::string::npos; ++at)
        ++styled;
    EXPECT_EQ(styled, 200u);
}

TEST(Stylesheet, OneSheetServesSeveralThreads)
{
    std::mt19937 random(99);
    auto shared = sheet(generatedSheet(random, 80));
    std::string html = "<html><body>" + generatedTree(random, 4) + "</body></html>";
    // Worked out before any thread starts, and by inlinizeEach, so the threads' results from
    // inlinize are held against the other way.
    std::string expected = bothWays(*shared, html).second;
    // Sized before the threads start and not changed after. Each thread writes to its own element
    // through a reference, so no lock is needed, but growing the vector would break those
    // references.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string &result : results)
        threads.emplace_back(
            [&shared, &html, &result]
            {
                // Each round overwrites the result, so the page compared in the end is that of the
                // last round.
                for (int round = 0; round < 20; ++round)
                {
                    // Every thread works on a page of its own; the sheet is the one object they
                    // share.
                    Document document = page(html);
                    shared->inlinize(document);
                    result = document.html(false);
                }
            });
    // All threads must have ended before the results are read.
    for (std::thread &thread : threads)
        thread.join();
    for (const std::string &result : results)
        EXPECT_EQ(result, expected);
}

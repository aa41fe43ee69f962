/*
 * Parses selector lists, checks their printed form and specificity, and matches them against
 * elements of small HTML pages. The parse helper ends the list with a brace, and the tests then
 * read the single selectors from the list it returns. Matching rows name their element with the
 * attribute mark, which marked looks up in the parsed page. The last tests use very deep and very
 * long pages to hold the matcher to bounded time and stack.
 */
#include "css/selector.h"
#include "html/document.h"
#include "html/node.h"
#include "marked.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Norvander;
using CssTests::marked;
using Html::Dom::Document;
using Html::Dom::Node;
using Selectors = CSS::Selectors<Node>;

namespace
{

/// The list as a rule's part before "{", which ends the last selector and so sets its specificity.
std::unique_ptr<Selectors> parse(const std::string &text)
{
    auto list = std::make_unique<Selectors>();
    std::string rule = text + "{";
    list->append(rule.data(), rule.size());
    return list;
}

} // namespace

TEST(Selectors, ParsingAndText)
{
    // An id counts 65536, a class, attribute or pseudo-class 256, an element name 1 and * nothing.
    // So "ul li a.x[href]" is 3 + 2 * 256 = 515, and "TD#Cell.Wide" is 65536 + 256 + 1 = 65793.
    // Pseudo-classes that can never match count too. The printed text is normalised: ~ becomes a
    // blank, values are quoted, and escapes get six digits and so need no blank behind them.
    struct Row
    {
        const char *name;
        const char *selectors;
        const char *text;
        // One value for each selector in list order, empty ones included: "a,,b" gives 1, 0, 1.
        std::vector<uint32_t> specificities;
    } rows[] = {
        {"two selectors", "h1, h2", "h1,h2", {1, 1}},
        {"descendant", "a b", "a b", {2}},
        {"child, blanks dropped", "a > b", "a>b", {2}},
        {"child without blanks", "a>b", "a>b", {2}},
        {"adjacent sibling", "a + b", "a+b", {2}},
        {"~ is ignored: a descendant chain", "a ~ b", "a b", {2}},
        {"universal alone", "*", "*", {0}},
        {"element", "div", "div", {1}},
        {"class", ".a", ".a", {256}},
        {"id", "#x", "#x", {65536}},
        {"structural pseudo-class", "a:first-child", "a:first-child", {257}},
        {"compound chain", "ul li a.x[href]", "ul li a.x[href]", {515}},
        {"the first colon of :: leaves a pseudo-class without implementation", "a::before", "a::before", {257}},
        {"unknown pseudo-class kept", "a:hover", "a:hover", {257}},
        {"functional pseudo-class kept", "li:nth-child(2)", "li:nth-child(2)", {257}},
        {"names lower-cased, blank runs one", "UL  LI.X", "ul li.x", {258}},
        {"pseudo-class name lower-cased", "p:FIRST-CHILD", "p:first-child", {257}},
        {"unknown pseudo-class as written", "a:HOVER", "a:HOVER", {257}},
        {"fixed order of a compound", "TD#Cell.Wide", "td.wide#cell", {65793}},
        {"id lower-cased", "#Main", "#main", {65536}},
        {"attribute value quoted", "[TITLE=x]", "[title=\"x\"]", {256}},
        {"attribute value escaped", "[a='x\\22\\a y']", "[a=\"x\\000022\\00000ay\"]", {256}},
        {"includes and dashmatch", "[a~=b][c|='d']", "[a~=\"b\"][c|=\"d\"]", {512}},
        {"a later operator replaces an earlier one", "[a=~=b]", "[a~=\"b\"]", {256}},
        {"leading blanks", "  p", "p", {1}},
        {"an unclosed [ takes every token, { included, up to ]",
         "p[title {color:red} .x] b",
         "p[titlecolorredx] b",
         {258}},
        {"empty selector between commas", "a,,b", "a,,b", {1, 0, 1}},
    };
    for (const Row &row : rows)
    {
        auto list = parse(row.selectors);
        EXPECT_EQ(list->toString(), row.text) << row.name;
        std::vector<uint32_t> specificities;
        for (const auto &selector : list->list)
            specificities.push_back(selector.specificity);
        EXPECT_EQ(specificities, row.specificities) << row.name;
    }
}

// The marked element is tested against the last compound, and the rest of the chain against its
// ancestors and siblings. Text and comment nodes count as neighbours for +, :first-child and
// :last-child, so a single blank between two tags changes the result; the of-type tests look past
// other kinds of node. A node without a name passes any element name, which is why "div p" matches
// a page without a div: the walk up ends at the document node.
TEST(Selectors, Matching)
{
    struct Row
    {
        const char *name;
        const char *selector;
        const char *html;
        bool matches;
    } rows[] = {
        {"descendant", "div span", "<div><p><span mark>x</span></p></div>", true},
        {"descendant without the ancestor", "div.c span", "<div><p><span mark>x</span></p></div>", false},
        {"child", "p > span", "<p><span mark>x</span></p>", true},
        {"child of a grandparent", "div > span", "<div><p><span mark>x</span></p></div>", false},
        {"~ reads as descendant: a sibling is not enough", "div.c ~ span", "<div class=c></div><span mark>x</span>",
         false},
        {"~ reads as descendant: an ancestor is", "div.c ~ span", "<div class=c><span mark>x</span></div>", true},
        {"adjacent sibling", "h1 + p", "<h1>a</h1><p mark>b</p>", true},
        {"adjacent sibling behind a text node", "h1 + p", "<h1>a</h1> <p mark>b</p>", false},
        {"adjacent sibling behind a comment", "h1 + p", "<h1>a</h1><!--c--><p mark>b</p>", false},
        {"first child", "li:first-child", "<ul><li mark>a</li><li>b</li></ul>", true},
        {"first child behind white space", "li:first-child", "<ul> <li mark>a</li></ul>", false},
        {"last child", "li:last-child", "<ul><li>a</li><li mark>b</li></ul>", true},
        {"last child before a comment", "li:last-child", "<ul><li>a</li><li mark>b</li><!--c--></ul>", false},
        {"only child", "b:only-child", "<p><b mark>a</b></p>", true},
        {"only child with a text sibling", "b:only-child", "<p><b mark>a</b>x</p>", false},
        {"first of type behind another kind", "b:first-of-type", "<p><i>a</i><b mark>b</b><b>c</b></p>", true},
        {"first of type behind one of its kind", "b:first-of-type", "<p><b>a</b><b mark>b</b></p>", false},
        {"last of type", "b:last-of-type", "<p><b>a</b><b mark>b</b><i>c</i></p>", true},
        {"only of type", "b:only-of-type", "<p><i>a</i><b mark>b</b><i>c</i></p>", true},
        {"only of type, case ignored", "b:only-of-type", "<p><B>a</B><b mark>b</b></p>", false},
        {"unknown pseudo-class never matches", "a:hover", "<a mark href=x>a</a>", false},
        {"functional pseudo-class never matches", "li:nth-child(1)", "<ul><li mark>a</li></ul>", false},
        {"::before never matches", "a::before", "<a mark href=x>a</a>", false},
        {"universal", "*", "<p mark>a</p>", true},
        {"element name, case ignored", "P", "<p mark>a</p>", true},
        {"other element", "div", "<p mark>a</p>", false},
        {"classes split at blanks, case ignored", "p.x", "<p mark class='y  X'>a</p>", true},
        {"classes not split at tabs", "p.x", "<p mark class='y\tx'>a</p>", false},
        {"every class needed", ".x.z", "<p mark class='x y'>a</p>", false},
        {"no class attribute", ".x", "<p mark>a</p>", false},
        {"id, case ignored", "#Main", "<p mark id='main'>a</p>", true},
        {"id in capitals", "#Main", "<p mark id='MAIN'>a</p>", true},
        {"other id", "#Main", "<p mark id='mainly'>a</p>", false},
        {"the walk reaches the document node, which has no name", "div p", "<p mark>a</p>", true},
        {"the document node has no attributes", "div.c p", "<p mark>a</p>", false},
        {"below an element of the class", "div.c p", "<div class=c><p mark>a</p></div>", true},
        {"present attribute", "[disabled]", "<input mark disabled='x'>", true},
        {"empty attribute counts as absent", "[disabled]", "<input mark disabled=''>", false},
        {"equals, byte for byte", "[type=Text]", "<input mark type='text'>", false},
        {"equals", "[type='text']", "<input mark type='text'>", true},
        {"dashmatch exact", "[lang|=en]", "<p mark lang='en'>a</p>", true},
        {"dashmatch with a dash", "[lang|=en]", "<p mark lang='en-US'>a</p>", true},
        {"dashmatch needs the dash", "[lang|=en]", "<p mark lang='english'>a</p>", false},
        {"includes", "[class~=b]", "<p mark class='a b c'>a</p>", true},
        {"includes splits at tabs too", "[class~=b]", "<p mark class='a\tb'>a</p>", true},
        {"includes whole words", "[class~=b]", "<p mark class='abc'>a</p>", false},
        {"chain with every combinator", "body > div.a p + span b",
         "<div class=a><p>x</p><span><i><b mark>y</b></i></span></div>", true},
    };
    for (const Row &row : rows)
    {
        auto list = parse(row.selector);
        Document document(row.html, strlen(row.html), "utf-8", true);
        Node node = marked(document);
        // This has to stop the test: a handle without a node still matches some selectors, as the
        // test Nodes below shows, so a page without the mark could give a misleading result.
        ASSERT_NE(node.node(), nullptr) << row.name;
        const auto &selector = list->list.front();
        EXPECT_EQ(selector.match(node), row.matches) << row.name;
        // The same answer is expected when the caller passes its own Match; each row gets a new
        // one.
        CSS::Match inPlace(true);
        EXPECT_EQ(selector.match(node, inPlace), row.matches) << row.name << " (values read in place)";
    }
}

TEST(Selectors, Nodes)
{
    auto list = parse("p:first-child, p:only-of-type, p, p > b, p + b");
    // With no node there is no name to compare, so p matches. The selectors with > and + fail,
    // having nothing to step to.
    Node none;
    std::vector<bool> results;
    for (const auto &selector : list->list)
        results.push_back(selector.match(none));
    // the structural tests pass a handle without a node; a combinator needs a parent
    EXPECT_EQ(results, (std::vector<bool>{true, true, true, false, false}));

    // 16 is the length of the text. The document itself is then passed as the node to match, not
    // the p inside it.
    Document document("<p class=x>a</p>", 16, "utf-8", true);
    EXPECT_FALSE(parse(".x")->list.front().match(document)) << "the document node has no attributes";
    EXPECT_TRUE(parse("p")->list.front().match(document)) << "nor a name";
}

TEST(Selectors, DeepDescendantChains)
{
    // 200 nested div; a chain of 29 div under a class that is nowhere (not even on the document node, which
    // passes any element name): every div tries every ancestor for each compound, which without remembered
    // answers never ends
    std::string html;
    // The page is one column of 200 div with the marked i at the bottom, so each div has all those
    // above it as candidates for the next compound.
    for (int i = 0; i < 200; ++i)
        html += "<div>";
    html += "<i mark>x</i>";
    std::string selector = ".none";
    for (int i = 0; i < 29; ++i)
        selector += " div";
    Document document(html.data(), html.size(), "utf-8", true);
    Node node = marked(document);
    // The class is found nowhere, so a plain search would try every way of placing 29 div among
    // 200 before it could say no.
    EXPECT_FALSE(parse(selector + " i")->list.front().match(node));
    // substr(6) cuts ".none " off the front, which leaves the 29 div; these do fit among the 200.
    EXPECT_TRUE(parse(selector.substr(6) + " i")->list.front().match(node)) << "the same chain without the span";
    // Fails at once at the right end, as the marked element is an i and not a b.
    EXPECT_FALSE(parse("div > " + selector.substr(6) + " > i > b")->list.front().match(node));
    EXPECT_TRUE(parse("body " + selector.substr(6) + " > i")->list.front().match(node));
}

TEST(Selectors, LongChainsOnLongSiblingRows)
{
    // each compound a test gets past is one level of recursion: 100,000 of them overflowed the stack
    std::string html = "<p>";
    for (int i = 0; i < 100000; ++i)
        html += "<b></b>";
    html += "</p>";
    Document document(html.data(), html.size(), "utf-8", true);
    Node last;
    // The walk goes in document order and returning true keeps it going, so last ends as the last
    // node visited. The check below makes sure that this is a b, which has all its siblings before
    // it.
    document.traverse(
        [&last](Node &node)
        {
            last = node;
            return true;
        });
    ASSERT_STREQ(reinterpret_cast<const char *>(last.node()->name), "b");
    struct Row
    {
        size_t compounds;
        // The chain length decides here, not the page: 1000 compounds would fit among 100,000
        // siblings but are refused, while 999 still match. Whoever moves the limit has to change
        // these rows with it.
        bool matches;
    } rows[] = {{999, true}, {1000, false}, {100000, false}};
    for (const Row &row : rows)
    {
        std::string selector = "b";
        // Starts at 1 because the first b is already one compound: 999 compounds are "b" and 998
        // times "+b".
        for (size_t i = 1; i < row.compounds; ++i)
            selector += "+b";
        EXPECT_EQ(parse(selector)->list.front().match(last), row.matches) << row.compounds;
    }
}

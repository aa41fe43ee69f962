// Inlining a 110-rule style sheet (type, class, id, descendant, child and pseudo-class selectors and one @media
// block) into a 260-element table page of a mail, with the page's parse and serialisation, in pages per second
// on one thread. Beside it the same finished page built and serialised with libxml2's own calls through the
// binding (elements, text children, attributes, the final style texts set once): the reference. Target: at
// least 1,000 pages/s. Also the rule-by-rule inliner on the same page, and the deep case: 200 nested div and
// a 30-compound descendant chain that fails at its left end.
#include "../html/rawhtml.h"

#include "css/stylesheet.h"
#include "html/document.h"
#include "html/node.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

using namespace Norvander;
using Html::Dom::Document;
using Html::Dom::Node;
using Stylesheet = CSS::Stylesheet<Document, Node>;

namespace
{

using RawHtml::x;

/// 20 blocks of 13 elements under html and body, with the classes and ids the rules aim at.
const std::string &pageText()
{
    // The lambda runs on the first call alone and the static keeps its string, so later callers
    // get a reference to the same text and pay nothing for building it.
    static const std::string text = []
    {
        std::string html = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><html><head>"
                           "<title>A mail</title></head><body class=\"mail\">";
        // The class number repeats every five blocks while the id is unique: block 7 becomes class
        // "block block-2" with id "b7". A .block-N rule thus hits four tables and a #bN rule one.
        for (int block = 0; block < 20; ++block)
        {
            std::string n = std::to_string(block);
            html += "<table class=\"block block-" + std::to_string(block % 5) + "\" id=\"b" + n +
                    "\" cellpadding=\"0\"><tr><td class=\"outer\">"
                    "<table class=\"inner\"><tr><td class=\"content\">"
                    "<h2 class=\"title\">A title for this block</h2>"
                    "<p class=\"text\" style=\"color: #222222\">Some text of the block, with &lt;markup&gt; &amp; "
                    "characters \xc3\xa9.</p>"
                    "<a class=\"button\" href=\"https://www.example.org/article?id=1234&amp;utm=mail\">Read more</a>"
                    "<img src=\"https://www.example.org/images/picture.png\" alt=\"A picture\" width=\"560\">"
                    "</td></tr><tr><td class=\"foot\"><span class=\"small\">Footer text</span></td></tr></table>"
                    "</td></tr></table>";
        }
        html += "</body></html>";
        return html;
    }();
    return text;
}

const Stylesheet &sheet()
{
    // The sheet is made once on the heap and stays there until the process ends, so the reference
    // handed out remains valid and no destructor runs at exit.
    static const Stylesheet *sheet = []
    {
        std::string css;
        const char *types[] = {"table", "td", "tr", "h2", "p", "a", "img", "span", "body", "html"};
        for (const char *type : types)
            css += std::string(type) + " { font-family: Arial, sans-serif; line-height: 20px }\n";
        const char *classes[] = {"block", "outer",  "inner", "content", "title",
                                 "text",  "button", "foot",  "small",   "mail"};
        // The first ten rules hit classes of the page and the other twenty miss, giving the
        // inliner rules to reject. For i = 12 the text is ".inner-12 { padding: 5px; color:
        // #332233 }". The middle number runs from 10 to 39, so it has two digits and the colour
        // keeps its six.
        for (int i = 0; i < 30; ++i)
        {
            // the classes from the tenth on carry a number that no element has
            css.append(".").append(classes[i % 10]);
            if (i >= 10) css.append("-").append(std::to_string(i));
            css.append(" { padding: ").append(std::to_string(i % 7)).append("px; color: #33");
            css.append(std::to_string(10 + i)).append("33 }\n");
        }
        for (int i = 0; i < 5; ++i)
            css += ".block-" + std::to_string(i) + " { background-color: #f" + std::to_string(i) + "f" +
                   std::to_string(i) + "f" + std::to_string(i) + " }\n";
        for (int i = 0; i < 20; ++i)
            css += "#b" + std::to_string(i) + " { margin-top: " + std::to_string(i) + "px }\n";
        // Hits and misses are mixed: the page has no div, ul or li, so "div p" and "ul li a" find
        // nothing, "#b3 .text" finds one paragraph, and ".block-2 h2" finds the titles of blocks
        // 2, 7, 12 and 17.
        const char *descendants[] = {
            ".content p", "table td a",     ".inner .title", "body .foot span",  ".block .button",
            "td p",       ".mail table td", "table img",     ".outer .inner td", "#b3 .text",
            "div p",      "ul li a",        ".block-2 h2",   "table table td",   ".content a.button"};
        for (const char *selector : descendants)
            css += std::string(selector) + " { font-size: 14px; padding-left: 4px }\n";
        // These need the direct parent. "p > span" fails since the span sits in a td, and the
        // !important padding has to win over the plain paddings set by the class and descendant
        // rules.
        const char *children[] = {"tr > td",      "td > p",     ".content > a",     "table > tr",  "body > table",
                                  ".foot > span", "td > table", ".inner > tr > td", "html > body", "p > span"};
        for (const char *selector : children)
            css += std::string(selector) + " { text-align: left; padding: 0 !important }\n";
        // Position decides here: "tr:only-child" takes the outer row of a block but not the two
        // inner ones, "p:last-child" fails because a link and an image follow the paragraph, and
        // "td:nth-child(2)" fails because every row has a single cell.
        const char *pseudos[] = {"td:first-child",   "p:last-child",     "a:hover",           "tr:only-child",
                                 "img:last-of-type", "h2:first-of-type", "span:only-of-type", "td:nth-child(2)",
                                 "a:visited",        "table:first-child"};
        for (const char *selector : pseudos)
            css += std::string(selector) + " { border: 0; margin-left: 2px }\n";
        // The first group joins three selectors of different specificity over the same titles, so
        // one declaration block enters the cascade at several ranks. The @media rule depends on
        // the width of the screen, which is not known when styles are inlined.
        css += "h2, .title, #b0 .title { font-weight: bold; margin: 0 0 10px 0 }\n"
               "a[href], img[alt] { border: none; text-decoration: none }\n"
               "* { box-sizing: border-box }\n"
               "@media only screen and (max-width: 600px) { .inner { width: 100% !important } }\n";
        auto *made = new Stylesheet;
        made->append(css.data(), css.size());
        return made;
    }();
    return *sheet;
}

// Each call parses a fresh document because inlining changes the tree; the sheet is shared between
// calls. The two variants must return the same bytes, which pages() checks before it times them.
template <bool Indexed> std::string inlined()
{
    const std::string &text = pageText();
    Document document(text.data(), text.size(), "utf-8", true);
    if (Indexed)
        sheet().inlinize(document);
    else
        sheet().inlinizeEach(document);
    return document.html(false);
}

/// What the parse and the serialisation cost alone.
std::string parsed()
{
    // Parses and serialises with the same arguments as inlined(), so the difference between the
    // two times is the cost of inlining.
    const std::string &text = pageText();
    return Document(text.data(), text.size(), "utf-8", true).html(false);
}

/// The finished page, taken apart once so that the reference can build it again with plain libxml2 calls.
struct Item
{
    // Index of the parent in the same list, or -1 for a node directly under the document.
    int parent;
    int type;
    // The tag name of an element; for other nodes their text content, empty if they have none.
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Lists the inlined page in document order, a parent ahead of its children. rawPage() depends on
// that order: it looks up a parent by index while still adding nodes.
const std::vector<Item> &items()
{
    static const std::vector<Item> all = []
    {
        std::vector<Item> list;
        const std::string &text = pageText();
        Document document(text.data(), text.size(), "utf-8", true);
        sheet().inlinize(document);
        std::vector<std::pair<const XML::xmlNode *, int>> stack;
        // A lambda cannot call itself by name, so it receives itself as the first argument. It
        // loops over siblings and recurses into children, so the call depth follows the nesting
        // and not the length of the page.
        auto walk = [&list](auto &self, const XML::xmlNode *node, int parent) -> void
        {
            for (; node != nullptr; node = node->next)
            {
                Item item{parent, node->type, {}, {}};
                if (node->type == XML_ELEMENT_NODE)
                {
                    item.name = reinterpret_cast<const char *>(node->name);
                    for (const XML::xmlAttr *attribute = node->properties; attribute != nullptr;
                         attribute = attribute->next)
                    {
                        // xmlGetProp returns a newly allocated string with entities already
                        // resolved. It is copied into the item first and then freed here, as the
                        // caller owns it.
                        XML::xmlChar *value = XML::xmlGetProp(node, attribute->name);
                        item.attributes.emplace_back(reinterpret_cast<const char *>(attribute->name),
                                                     reinterpret_cast<const char *>(value));
                        XML::free(value);
                    }
                }
                else if (node->content != nullptr)
                    item.name = reinterpret_cast<const char *>(node->content);
                // The item goes in before its children are visited, so size - 1 is its own index
                // at that moment: html lands at 0, and its child head is recorded with parent 0.
                list.push_back(std::move(item));
                if (node->type == XML_ELEMENT_NODE) self(self, node->children, int(list.size()) - 1);
            }
        };
        // The document's first child is the DTD node of the DOCTYPE. It is stepped over because
        // rawPage() gets its own from htmlNewDoc.
        walk(walk, document.node()->children->next, -1);
        return list;
    }();
    return all;
}

std::string rawPage()
{
    // htmlNewDoc takes the system identifier first and the public one second, the reverse of their
    // order in the DOCTYPE text.
    XML::xmlDoc *document =
        XML::htmlNewDoc(x("http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd"), x("-//W3C//DTD XHTML 1.0 Strict//EN"));
    // made[i] is the node built for items()[i], so a node has to be pushed for every item to keep
    // the indexes in step.
    std::vector<XML::xmlNode *> made;
    made.reserve(items().size());
    for (const Item &item : items())
    {
        // An xmlDoc begins with the same fields as an xmlNode, which lets libxml2 accept the
        // document as a parent through this cast.
        XML::xmlNode *parent = item.parent < 0 ? reinterpret_cast<XML::xmlNode *>(document) : made[size_t(item.parent)];
        // Anything that is neither element nor text is built as a comment. The texts are passed as
        // plain characters, with entities resolved, and the serialiser escapes them again.
        XML::xmlNode *node = item.type == XML_ELEMENT_NODE
                                 ? XML::xmlNewDocNode(document, nullptr, x(item.name.c_str()), nullptr)
                             : item.type == XML_TEXT_NODE ? XML::xmlNewDocText(document, x(item.name.c_str()))
                                                          : XML::xmlNewDocComment(document, x(item.name.c_str()));
        // xmlAddChild merges a text node into a text sibling just before it and frees the added
        // one. The pointer kept in made is good because the page has no two neighbouring texts.
        XML::xmlAddChild(parent, node);
        // Attributes are set in their listed order, since the output is compared byte by byte.
        for (const auto &[name, value] : item.attributes)
            XML::xmlSetProp(node, x(name.c_str()), x(value.c_str()));
        made.push_back(node);
    }
    return RawHtml::serialise(document);
}

template <std::string (*Page)()> void pages(benchmark::State &state)
{
    // These calls also fill the static page, sheet and item list, so their one-time cost stays
    // outside the timed loop.
    std::string made = inlined<true>(), raw = rawPage();
    // The parse-only page is exempt because its styles are not inlined and it must differ.
    if (Page != parsed && (made != raw || made != inlined<false>()))
    {
        // Stops at the first differing byte, or at the shorter length if one page is a prefix of
        // the other; substr accepts that position and gives an empty string.
        size_t at = 0;
        while (at < made.size() && at < raw.size() && made[at] == raw[at])
            ++at;
        std::string error =
            "the pages differ at " + std::to_string(at) + ": " + made.substr(at, 60) + " | " + raw.substr(at, 60);
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
    {
        std::string page = Page();
        benchmark::DoNotOptimize(page);
    }
    // One page per iteration, so the reported items per second are pages per second.
    state.SetItemsProcessed(int64_t(state.iterations()));
}

/// All three taken in turns, so that they meet the same load on a shared machine.
void inTurns(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    // The braces matter: without them a duration starts with an indeterminate count.
    std::chrono::duration<double> raw{}, indexed{}, each{};
    for (auto _ : state)
    {
        // One reading ends a stage and starts the next. The returned string dies at the end of its
        // statement, so freeing it counts towards the stage that made it.
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(rawPage());
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(inlined<true>());
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(inlined<false>());
        auto t3 = Clock::now();
        raw += t1 - t0;
        indexed += t2 - t1;
        each += t3 - t2;
    }
    // Each rate uses its own summed time, not that of the whole loop: 500 rounds with 0.25 s in
    // one stage give 2,000 pages/s.
    double n = double(state.iterations());
    state.counters["libxml2 pages/s"] = n / raw.count();
    state.counters["inlinize pages/s"] = n / indexed.count();
    state.counters["each rule pages/s"] = n / each.count();
}

template <bool Indexed> void deep(benchmark::State &state)
{
    // The div tags are left open, so each one nests in the one before and the parser closes them
    // all at the end.
    std::string html = "<html><body>";
    for (int i = 0; i < 200; ++i)
        html += "<div>";
    html += "</body></html>";
    // The selector is .none followed by 29 div. The 172 divs at depths 29 to 200 satisfy all the
    // div steps, and the match fails only when no ancestor with the class is found.
    std::string css = ".none";
    for (int i = 0; i < 29; ++i)
        css += " div";
    css += " {color:red}";
    // The sheet is filled once ahead of the loop; an iteration parses and inlines but does not
    // serialise.
    Stylesheet chain;
    chain.append(css.data(), css.size());
    for (auto _ : state)
    {
        Document document(html.data(), html.size(), "utf-8", true);
        if (Indexed)
            chain.inlinize(document);
        else
            chain.inlinizeEach(document);
        benchmark::DoNotOptimize(document.doc());
    }
}

} // namespace

BENCHMARK(pages<inlined<true>>)->Name("inline/inlinize");
BENCHMARK(pages<inlined<false>>)->Name("inline/each-rule");
BENCHMARK(pages<rawPage>)->Name("inline/libxml2");
// pages() still builds the inlined pages for this one before timing, but does not compare them.
BENCHMARK(pages<parsed>)->Name("inline/parse-only");
BENCHMARK(inTurns)->Name("inline/in-turns");
BENCHMARK(deep<true>)->Name("inline/deep-chain")->Unit(benchmark::kMillisecond);
BENCHMARK(deep<false>)->Name("inline/deep-chain-each-rule")->Unit(benchmark::kMillisecond);

/*
 * Checks the containers for raw HTML, Fragment and Document, which give back their source text
 * byte for byte except where a node was changed. The tests reach nodes by walking the tree, change
 * them through an Attribute or setNodeValue(), and compare the entire output. Others cover nodes
 * the parser inserts or moves, the status texts, the nesting limit and use on several threads.
 * Nodes refer to their container's tree, so the container has to outlive them.
 */
#include "html/myhtml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Norvander::MyHTML;

namespace
{

// Gives the message of a std::runtime_error, or a fixed text when the call returns, so a missing
// throw shows up as a difference between strings.
std::string failure(const std::function<void()> &call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error &error)
    {
        return error.what();
    }
    return "(no error)";
}

// Reads the bytes as they are, including CR LF and invalid UTF-8. A file that cannot be opened
// gives an empty string.
std::string slurp(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

/// Every HTML part of the example messages, decoded by Python's own MIME parser.
std::vector<std::pair<std::string, std::string>> htmlParts()
{
    // mkdtemp writes the final name over the six X, so this has to be a writable array and not a
    // pointer to a literal.
    char directory[] = "/tmp/myhtml-parts-XXXXXX";
    // A failure here or in the command gives an empty list, which the caller has to tell from a
    // good run by the count.
    if (mkdtemp(directory) == nullptr) return {};
    std::string command = "/usr/bin/python3 " KESTROM_SOURCE_DIR "/tests/html/htmlparts.py " KESTROM_VECTORS_DIR " ";
    std::vector<std::pair<std::string, std::string>> parts;
    if (system((command + directory + " >/dev/null").c_str()) == 0)
        for (const auto &entry : std::filesystem::directory_iterator(directory))
            parts.emplace_back(entry.path().filename().string(), slurp(entry.path()));
    // Also reached when the command failed, so the directory does not stay behind.
    std::filesystem::remove_all(directory);
    return parts;
}

// Puts depth div elements around the inner markup: nested(2) gives <div><div>x</div></div>.
std::string nested(size_t depth, const char *inner = "x")
{
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += "<div>";
    text += inner;
    for (size_t i = 0; i < depth; ++i)
        text += "</div>";
    return text;
}

/// The first node, in document order, with this tag name.
Node find(const Container &container, const std::string &name, int skip = 0)
{
    // Stays invalid, and is returned so, when no more than skip nodes carry the name.
    Node found;
    container.traverse(
        [&](Node &node)
        {
            if (found.valid()) return false;
            // The name is compared first, so skip goes down only on a match: with skip 137 the
            // 138th such node is taken.
            if (name == node.name() && skip-- == 0) found = node;
            return true;
        });
    return found;
}

// Lists the nodes that traverse() visits, in its order, which also shows the ones it leaves out.
std::vector<std::string> names(const Container &container)
{
    std::vector<std::string> seen;
    container.traverse(
        [&](Node &node)
        {
            seen.emplace_back(node.name());
            return true;
        });
    return seen;
}

} // namespace

TEST(MyHTML, UnchangedContainersGiveBackTheirSource)
{
    auto parts = htmlParts();
    // A failed extraction gives an empty list; without this check the loop would pass on the
    // handwritten cases alone.
    ASSERT_GE(parts.size(), 20u) << "the HTML parts of the example messages";
    const std::pair<std::string, std::string> odd[] = {
        {"upper-case tags", "<DIV CLASS=Box><P>Text</P></DIV>"},
        {"unquoted and odd attributes", "<a href=http://x.example/?a=1&b=2 title = 'q' data-x=\"\" checked>l</a>"},
        {"missing end tags", "<ul><li>one<li>two</ul><p>para<table><tr><td>cell"},
        {"stray end tags", "text</p></b></div>more"},
        {"comments", "<!-- one --><b>x</b><!---->\n<!-- two -- dashes -->"},
        {"conditional comments", "<!--[if mso]><table><tr><td><![endif]--><p>x</p><!--[if mso]></td></tr></table>"
                                 "<![endif]--><![if !mso]><div>y</div><![endif]>"},
        {"entities", "&amp; &lt;b&gt; &nbsp;&copy;&#169;&#xA9; &bogus; &amp"},
        {"CR LF", "<p>\r\nline\r\n</p>\r\n<br>\r\n"},
        {"bytes that are not UTF-8", "<p title=\"\xff\xfe\">caf\xe9 \xc3\x28 \x80</p>"},
        {"odd spacing", "  <p   class = \"a\"  >  x  </p  >\t\n"},
        {"whole page", "<!DOCTYPE html><html><head><title>t</title></head><body><p>x</p></body></html>"},
        {"script and style", "<style>p > a { x: '<b>' }</style><script>if (a < b && c) {}</script>"},
        {"empty", ""},
        {"an unclosed tag at the end", "<p>x</p><a href="},
    };
    parts.insert(parts.end(), std::begin(odd), std::end(odd));
    for (const auto &[name, text] : parts)
    {
        SCOPED_TRACE(name);
        Fragment fragment(text);
        EXPECT_EQ(fragment.source(), text);
        Document document(text);
        std::ostringstream stream;
        // The fragment is read through source(), the document through the stream operator, so both
        // ways out are compared.
        stream << document;
        EXPECT_EQ(stream.str(), text);
    }
}

TEST(MyHTML, AChangedHrefRewritesOnlyItsStartTag)
{
    std::string text = "<table class=outer>\n";
    for (int i = 0; i < 200; ++i)
        text += "  <tr><td><a href='http://x.example/" + std::to_string(i) + "' class=l" + std::to_string(i) +
                ">Link &amp; " + std::to_string(i) + "</a> <!-- c --></td></tr>\n";
    text += "</table>";
    Fragment fragment(text);
    // Rows count from 0, so skipping 137 links lands on the one numbered 137, with unchanged rows
    // on both sides of it.
    Node link = find(fragment, "a", 137);
    ASSERT_TRUE(link.valid());
    EXPECT_FALSE(link.changed());
    Attribute(link, "href") = "https://y.example/?q=\"1\"&r=2";
    EXPECT_TRUE(link.changed());

    std::string before = "<a href='http://x.example/137' class=l137>";
    // The start tag is written anew: class comes before href, both values get double quotes, and
    // the quotes and & inside the address are escaped. The link's text, its end tag and the other
    // rows keep their source form.
    std::string expected = text;
    expected.replace(expected.find(before), before.size(),
                     "<a class=\"l137\" href=\"https://y.example/?q=&quot;1&quot;&amp;r=2\">");
    EXPECT_EQ(fragment.source(), expected);
}

TEST(MyHTML, TextsAndAttributes)
{
    Fragment fragment("<p id=a>old &amp; text</p><!--note--><img src=x alt>");
    Node paragraph = fragment.first();
    Node text = paragraph.firstChild();
    EXPECT_STREQ(text.name(), "-text");
    // Node texts are decoded: &amp; in the source reads as &. The new value below is given plain
    // too, and is escaped only when the source is written.
    EXPECT_EQ(text.textContent(), "old & text");
    EXPECT_TRUE(text.setNodeValue("new <b> & more"));
    EXPECT_FALSE(Node().setNodeValue("x"));
    EXPECT_TRUE(text.changed());
    EXPECT_FALSE(paragraph.changed());

    Node comment = paragraph.next();
    EXPECT_STREQ(comment.name(), "_comment");
    Node image = comment.next();
    Attribute alt(image, "alt");
    // The null value() below does not mean that the attribute is missing; present() is what tells
    // the two apart.
    EXPECT_TRUE(alt.present());
    EXPECT_EQ(alt.value(), nullptr) << "an attribute without a value";
    Attribute absent(image, "title");
    absent = nullptr;
    EXPECT_FALSE(image.changed()) << "removing an absent attribute changes nothing";
    alt = nullptr;
    EXPECT_FALSE(alt.present());
    EXPECT_TRUE(image.changed());
    // The paragraph itself is unchanged, so its unquoted id stays while the text inside is
    // replaced. The image lost an attribute, so its tag is written anew and src gains double
    // quotes.
    EXPECT_EQ(fragment.source(), "<p id=a>new &lt;b&gt; &amp; more</p><!--note--><img src=\"x\">");

    // The parent's text joins that of its descendants, the comment's included: "new <b> & more"
    // and then "note".
    EXPECT_EQ(Node(fragment.tree(), myhtml_node_parent(paragraph.node())).textContent(), "new <b> & morenote");
}

TEST(MyHTML, InsertedNodes)
{
    // An end tag without a start tag makes an empty element of its own.
    Fragment stray("a</p>b<div></p></div><div></p>x</p></div>");
    // No p is listed: the walk leaves out the empty elements made for the stray end tags, and so
    // do the sibling and child steps below.
    EXPECT_EQ(names(stray), (std::vector<std::string>{"-text", "-text", "div", "div", "-text"}));
    Node a = stray.first();
    Node b = a.next();
    EXPECT_EQ(b.textContent(), "b");
    EXPECT_EQ(b.prev().node(), a.node());
    Node empty = b.next();
    EXPECT_FALSE(empty.firstChild().valid());
    EXPECT_FALSE(empty.lastChild().valid());
    Node full = empty.next();
    EXPECT_EQ(full.firstChild().textContent(), "x");
    EXPECT_EQ(full.lastChild().node(), full.firstChild().node());
    EXPECT_EQ(full.firstChild().next().node(), nullptr);
    EXPECT_EQ(full.firstChild().prev().node(), nullptr);
    // The library's own call still reaches the p that firstChild() passed over, and ignored() is
    // how such a node is told.
    EXPECT_EQ(Node(stray.tree(), myhtml_node_child(empty.node())).ignored(), true);

    // A tbody around parsed rows is visited, but it has no markup to change.
    Fragment table("<table><tr><td>1</td></tr></table>");
    EXPECT_EQ(names(table), (std::vector<std::string>{"table", "tbody", "tr", "td", "-text"}));
    Node body = find(table, "tbody");
    // Virtual and ignored are different states: an implied tbody is visited by the walk, an
    // element made for a stray end tag is not.
    EXPECT_TRUE(body.isVirtual());
    EXPECT_FALSE(body.ignored());
    Attribute(body, "class") = "x";
    Attribute(body, "class") = nullptr;
    EXPECT_FALSE(body.changed());
    EXPECT_FALSE(Attribute(body, "class").present());
    Attribute(find(table, "tr"), "class") = "row";
    EXPECT_EQ(table.source(), "<table><tr class=\"row\"><td>1</td></tr></table>");
    // A changed node without markup still lets the changes below it through.
    EXPECT_TRUE(body.setNodeValue("ignored"));
    // Unlike the attribute assignments above, setting a value does mark this node, yet the output
    // stays the same.
    EXPECT_TRUE(body.changed());
    EXPECT_EQ(table.source(), "<table><tr class=\"row\"><td>1</td></tr></table>");

    // A node the parser moved before markup already written keeps its source form.
    Fragment fostered("<table>x<tr><td>1</td></tr></table>");
    EXPECT_EQ(names(fostered), (std::vector<std::string>{"-text", "table", "tbody", "tr", "td", "-text"}));
    // x comes first in the tree but stands after <table> in the source. Once y is written, that
    // start tag has been passed, so it goes out without class t, while the td further on still
    // gets class c.
    fostered.first().setNodeValue("y");
    Attribute(find(fostered, "table"), "class") = "t";
    Attribute(find(fostered, "td"), "class") = "c";
    EXPECT_EQ(fostered.source(), "<table>y<tr><td class=\"c\">1</td></tr></table>");
}

TEST(MyHTML, StatusTexts)
{
    const std::pair<unsigned, const char *> listed[] = {
        {0, "OK"},
        {2, "Failed to allocate memory"},
        {9, "Failed to allocate memory in thread"},
        {10, "Failed to init list in thread"},
        {11, "Failed to malloc attribute in thread"},
        {12, "Failed to init attribute in thread"},
        {13, "Failed to set attribute in thread"},
        {14, "Failed to destroy attribute in thread"},
        {15, "No slots available in thread"},
        {16, "Failed to init batch in thread"},
        {17, "Failed to malloc worker in thread"},
        {18, "Failed to create sem(@TODO@) in thread"},
        {19, "Failed to create worker thread"},
        {20, "Failed to create master thread"},
        {50, "Failed to malloc the sem(@TODO) prefix in thread"},
        {51, "Failed to create the sem(@TODO) in thread"},
        {60, "Failed to malloc the queue in thread"},
        {61, "Failed to malloc the nodes for the queue in thread"},
        {62, "Failed to malloc a node for the queue in thread"},
        {70, "Failed to malloc the mutex in thread"},
        {71, "Failed to init the mutex in thread"},
        {72, "Failed to lock the mutex in thread"},
        {73, "Failed to unlock the mutex in thread"},
        {80, "Failed to compile without perf"},
        {81, "Failed to find cpu clock for perf"},
        {85, "Failed to create cache for mcobjects"},
        {86, "Failed to create chunk for mcobject"},
        {87, "Failed to init chunk for mcobject"},
        {88, "Failed to realloc cache for mcobjects"},
        {96, "Failed to lock async"},
        {97, "Failed to unlock async"},
        {98, "No more free slots available"},
    };
    // Moves through the list in step with the status, so the list has to stay sorted by number.
    size_t next = 0;
    for (unsigned status = 0; status <= 300; ++status)
    {
        SCOPED_TRACE(status);
        // The bound is tested first, since after status 98 the index stands one past the last
        // entry. Gaps such as 1 or 3 to 8 have to take the other branch.
        if (next < std::size(listed) && listed[next].first == status)
            EXPECT_STREQ(myhtml_status_to_string(status), listed[next++].second);
        else
            EXPECT_STREQ(myhtml_status_to_string(status), "Unknown error");
    }
    // Shows that every entry was met; one out of order would have held the index back.
    EXPECT_EQ(next, std::size(listed));
    EXPECT_STREQ(myhtml_status_to_string(~0u), "Unknown error");
    EXPECT_EQ(parseError(0x4242), "failed to parse fragment: Unknown error");
    EXPECT_EQ(parseError(MyHTML_STATUS_ERROR_MEMORY_ALLOCATION), "failed to parse fragment: Failed to allocate memory");
}

TEST(MyHTML, NestingIsLimited)
{
    EXPECT_EQ(Fragment(nested(maxDepth)).source(), nested(maxDepth)) << "a text below the deepest element is fine";
    for (size_t depth : {maxDepth + 1, size_t(1000)})
    {
        SCOPED_TRACE(depth);
        EXPECT_EQ(failure([&] { Fragment fragment(nested(depth)); }), "failed to parse fragment: Excessive depth");
        EXPECT_EQ(failure([&] { Document document(nested(depth)); }), "failed to parse fragment: Excessive depth");
    }
    // Elements the parser implies count too: tbody and tr below the innermost div.
    std::string table = nested(maxDepth - 2, "<table><td>x</td></table>");
    // The written elements alone reach maxDepth - 2 + 2 = maxDepth, which is allowed. The implied
    // tbody and tr make it maxDepth + 2, so the text fails only if they are counted.
    EXPECT_EQ(failure([&] { Fragment fragment(table); }), "failed to parse fragment: Excessive depth");
    // Siblings at the top level do not add up.
    std::string wide;
    // A counter that was not lowered on leaving an element would reach four times maxDepth here.
    for (int i = 0; i < 4; ++i)
        wide += nested(maxDepth);
    EXPECT_EQ(Fragment(wide).source(), wide);
}

// SMTP workers parse raw HTML side by side: every container has its own instance.
TEST(MyHTML, ContainersOnSeveralThreads)
{
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "<p><a href=\"http://x.example/" + std::to_string(i) + "\">l</a></p>";
    // Sized before the threads start, since each keeps a reference to its own element and a
    // growing vector would move them. No two threads write the same string, so no lock is needed.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string &result : results)
        threads.emplace_back(
            [&text, &result]
            {
                // Repeated building, changing and dropping gives the threads more chance to
                // overlap.
                for (int round = 0; round < 20; ++round)
                {
                    Fragment fragment(text);
                    fragment.traverse(
                        [](Node &node)
                        {
                            Attribute href(node, "href");
                            // The walk also visits paragraphs and texts; without the check the
                            // assignment would be tried on those as well.
                            if (href.present()) href = "https://y.example/";
                            return true;
                        });
                    result = fragment.source();
                }
            });
    // The results may be read only after the joins, and destroying a thread that is still joinable
    // would end the program.
    for (std::thread &thread : threads)
        thread.join();
    std::string expected;
    for (int i = 0; i < 50; ++i)
        expected += "<p><a href=\"https://y.example/\">l</a></p>";
    for (const std::string &result : results)
        EXPECT_EQ(result, expected);
}

/*
 * Exercises the HTML document wrappers over libxml2: the library's loading at run time, parsing
 * and serialising, node conversions, element and attribute handles, conditional comments, and the
 * entity table with its decoder. Many tests build a small tree, change it through handles and
 * compare the serialised document. Handles point into a document's tree, which must outlive them.
 * Styles and conditional comments are written back when their handles end, so the inner blocks
 * decide when a result can be checked.
 */
#include "dynamic/hiddenlibxml2.h"
#include "html/dom.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pthread.h>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

using namespace Norvander::Html::Dom;
namespace XML = Norvander::XML;

namespace
{

// Its presence in the environment, whatever the value, selects the branch that expects the library
// to be missing.
const char *const withoutXml = "KESTROM_HTML_WITHOUT_LIBXML2";

// Collects the command's standard output in blocks of up to 4096 bytes until fread gives 0. A
// failed popen gives an empty string and the exit status is not passed on, so callers have to
// check the text before they rely on it.
std::string run(const std::string &command)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

// Turns a throw into a text, so that one comparison covers both that the call fails and what it
// says. Only std::runtime_error and its descendants are caught; other exceptions pass through.
std::string message(const std::function<void()> &call)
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

// Run again by the test below, in a mount namespace where libxml2 is an empty file.
TEST(Library, WithoutLibxml2)
{
    if (getenv(withoutXml) != nullptr)
    {
        EXPECT_FALSE(XML::available());
        const std::string missing = "Method htmlCreateMemoryParserCtxt not found ";
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            // Tried twice, since a first failed load must not leave a state in which the second
            // call behaves differently.
            std::string text = message([] { Document("<p>a</p>", 8, "utf-8", true); });
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; what follows the prefix is left open.
            EXPECT_EQ(text.rfind(missing, 0), 0u) << "attempt " << attempt << ": " << text;
        }
        return;
    }
    DynamicTest::rerunWithoutLibxml2("Library.WithoutLibxml2", withoutXml);
}

TEST(Library, NotLinked)
{
    // The process number is spelled out because /proc/self inside the command would mean readelf,
    // not this test.
    std::string needed = run("readelf -d /proc/" + std::to_string(getpid()) + "/exe");
    // Empty output also lacks the word libxml2, so the check below proves something only once a
    // NEEDED entry has been seen.
    ASSERT_NE(needed.find("NEEDED"), std::string::npos) << "readelf (binutils) is needed";
    EXPECT_EQ(needed.find("libxml2"), std::string::npos) << needed;
}

// Takes NUL-terminated text, which must not be null. The final false keeps html and body from
// being put around it.
Document fragment(const char *text)
{
    return Document(text, strlen(text), "utf-8", false);
}

// Reads the raw content field, for a comment the text between its marks. libxml2 leaves this field
// null on elements, so it is only for nodes that have content.
std::string contentOf(const Node &node)
{
    return reinterpret_cast<const char *>(node.node()->content);
}

TEST(Document, Parses)
{
    ASSERT_TRUE(XML::available());
    const std::string doctype = "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\" "
                                "\"http://www.w3.org/TR/REC-html40/loose.dtd\">\n";
    struct Case
    {
        const char *what;
        const char *text;
        bool full;
        std::string html;
        bool empty;
        // Compared with html, this lacks the document type, the comment and the closing newline,
        // and characters outside ASCII stay UTF-8 instead of becoming references.
        std::string content;
    } cases[] = {
        {"null text gives the default document type", nullptr, true, doctype + "\n", true, ""},
        {"empty text the same, also as a fragment", "", false, doctype + "\n", true, ""},
        {"a page gets html and body", "<p>a</p>", true, "<html><body><p>a</p></body></html>\n", false,
         "<html><body><p>a</p></body></html>"},
        {"a fragment stays alone", "<p>a</p>", false, "<p>a</p>\n", false, "<p>a</p>"},
        {"a single comment is not empty", "<!--c-->", false, "<!--c-->\n", false, ""},
        {"a document type only is empty", "<!DOCTYPE html>", true, "<!DOCTYPE html>\n\n", true, ""},
        {"characters outside ASCII become references", "<p>\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80</p>", false,
         "<p>&eacute;&euro;&#128512;</p>\n", false, "<p>\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80</p>"},
        {"malformed markup is repaired", "<p><b>x</p>", false, "<p><b>x</b></p>\n", false, "<p><b>x</b></p>"},
    };
    for (const auto &test : cases)
    {
        // Null text goes in with length 0, because strlen must not be given a null pointer.
        Document document(test.text, test.text ? strlen(test.text) : 0, "utf-8", test.full);
        ASSERT_NE(document.doc(), nullptr) << test.what;
        EXPECT_EQ(document.html(false), test.html) << test.what;
        EXPECT_EQ(document.empty(), test.empty) << test.what;
        EXPECT_EQ(document.content(), test.content) << test.what;
    }
}

TEST(Document, ContentOfTopLevelElements)
{
    // libxml2 nests a fragment's later top-level elements into the first, so the top level is built by hand.
    Document document = fragment("<b>x</b>");
    // xmlAddChild hands the node over to the tree, so the document frees it with the rest.
    auto add = [&](XML::xmlNode *node) { XML::xmlAddChild(document.node(), node); };
    add(XML::xmlNewDocComment(document.doc(), reinterpret_cast<const XML::xmlChar *>("c")));
    add(XML::xmlNewDocText(document.doc(), reinterpret_cast<const XML::xmlChar *>("t")));
    XML::xmlNode *italic =
        XML::xmlNewDocNode(document.doc(), nullptr, reinterpret_cast<const XML::xmlChar *>("i"), nullptr);
    add(italic);
    Element(Node(italic)).append("u", "y");
    EXPECT_EQ(document.html(false), "<b>x</b><!--c-->t<i><u>y</u></i>\n");
    EXPECT_EQ(document.content(), "<b>x</b><i><u>y</u></i>") << "top-level comments and text left out";
}

TEST(Document, CharsetsTypesAndLimits)
{
    // An unknown charset leaves the bytes to the parser, which reads them as Latin-1.
    EXPECT_EQ(Document("<p>\xe9</p>", 8, "iso-8859-1", false).html(false), "<p>&eacute;</p>\n");
    // The length 8 counts bytes: three for the start tag, one for \xe9 and four for the end tag.
    EXPECT_EQ(Document("<p>\xe9</p>", 8, "no-such-charset", false).html(false), "<p>&eacute;</p>\n");
    Document strict("http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd", "-//W3C//DTD XHTML 1.0 Strict//EN");
    EXPECT_TRUE(strict.empty());
    EXPECT_EQ(strict.html(false), "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                                  "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n\n");
    static const char byte = '<';
    // The cast comes before the addition, because INT_MAX + 1 computed in int would overflow. The
    // length has to be refused before the text is read, as only one byte stands behind it.
    EXPECT_EQ(message([] { Document(&byte, size_t(INT_MAX) + 1, "utf-8", true); }),
              "HTML context could not be constructed")
        << "libxml2 counts in int: never cut or wrapped";
    EXPECT_EQ(Document(nullptr).html(false), "") << "a borrowed null document serialises to nothing";
    EXPECT_TRUE(Document(nullptr).empty());
}

TEST(Document, FormatAndMove)
{
    Document page = fragment("<div><p>a</p><p>b</p></div>");
    EXPECT_EQ(page.html(true), "<div>\n<p>a</p>\n<p>b</p>\n</div>\n");
    Document moved(std::move(page));
    // The source is left with a null document, so its destructor has no tree to free a second
    // time.
    EXPECT_EQ(page.doc(), nullptr);
    Document other = fragment("<i>x</i>");
    // The target already owns the tree of <i>x</i>, which the assignment has to replace.
    other = std::move(moved);
    EXPECT_EQ(other.html(false), "<div><p>a</p><p>b</p></div>\n");
    Node first(other.node()->children);
    Document borrowed = first.document();
    EXPECT_EQ(borrowed.doc(), other.doc()) << "not owned: freed once, by other";
    EXPECT_EQ(Node().document().doc(), nullptr);
}

TEST(Node, ConversionsAndTraverse)
{
    // The paragraph's children are, in this order, the text t, the comment c and the element b;
    // the handles below are reached by that order.
    Document document = fragment("<p class=a>t<!--c--><b>x</b></p>");
    Node paragraph(document.node()->children);
    Node text(paragraph.node()->children);
    Node comment(text.node()->next);
    struct Case
    {
        const char *what;
        Node node;
        bool text, comment, element;
    } cases[] = {
        {"a text node", text, true, false, false},
        {"a comment", comment, false, true, false},
        {"an element", paragraph, false, false, true},
        {"a null node", Node(), false, false, false},
        {"the document node", Node(document.node()), false, false, false},
    };
    for (const auto &test : cases)
    {
        // True when the conversion completes, false on std::bad_cast. Another exception escapes
        // and is not mistaken for a refused conversion.
        auto converts = [](auto convert)
        {
            try
            {
                convert();
                return true;
            }
            catch (const std::bad_cast &)
            {
                return false;
            }
        };
        EXPECT_EQ(converts([&] { Text t = test.node; }), test.text) << test.what;
        EXPECT_EQ(converts([&] { Comment c = test.node; }), test.comment) << test.what;
        EXPECT_EQ(converts([&] { Element e = test.node; }), test.element) << test.what;
    }
    // An element fails by its type. A comment that is merely not conditional fails with a
    // runtime_error instead, as the conditional comment test shows.
    EXPECT_THROW(MSComment{paragraph}, std::bad_cast);

    std::vector<std::string> seen;
    document.traverse(
        [&](Node &node)
        {
            seen.push_back(node.node()->type == XML_ELEMENT_NODE ? reinterpret_cast<const char *>(node.node()->name)
                                                                 : std::to_string(node.node()->type));
            // The result tells the walk whether to enter the node's children. False at b keeps its
            // text out; otherwise seen would end with another 3, the number of a text node, as 8
            // is that of a comment.
            return node.node()->type != XML_ELEMENT_NODE || strcmp((const char *)node.node()->name, "b") != 0;
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"p", "3", "8", "b"})) << "depth first, b's children skipped";
}

TEST(Node, AttributesAndClasses)
{
    Document document = fragment("<div><p class='row red' title=t></p><p></p><p class=a></p><p class=''></p></div>");
    Node row(document.node()->children->children), bare(row.node()->next), one(bare.node()->next),
        blank(one.node()->next);
    // Names are compared without regard to case: Row adds nothing to "row red", and X adds nothing
    // once x is there. An empty class takes the new name without a leading space.
    row.addClass("Row");
    bare.addClass("x");
    one.addClass("x");
    blank.addClass("x");
    one.addClass("X");
    EXPECT_EQ(document.html(false), "<div><p class=\"row red\" title=\"t\"></p><p class=\"x\"></p><p class=\"a x\"></p>"
                                    "<p class=\"x\"></p></div>\n");

    // A handle can be made for an attribute that does not exist yet; assigning to it, as done with
    // lang below, creates the attribute.
    Attribute title(row, "title"), missing(row, "lang");
    EXPECT_TRUE(title.present());
    EXPECT_STREQ(title.value(), "t");
    EXPECT_FALSE(missing.present());
    EXPECT_EQ(missing.value(), nullptr);
    missing = "";
    EXPECT_TRUE(missing.present()) << "an empty text leaves the attribute present";
    EXPECT_STREQ(missing.value(), "");
    // Texts go in and come out unescaped; escaping belongs to the serialised document.
    title = std::string("new & <old>");
    EXPECT_STREQ(title.value(), "new & <old>");
    row.attribute("title", "last");
    EXPECT_STREQ(Attribute(row, "title").value(), "last");
    EXPECT_STREQ(title.value(), "new & <old>") << "the handle keeps its copy";
}

TEST(Element, AppendOwnership)
{
    Document document = fragment("<div></div>");
    Element root = Node(document.node()->children);
    {
        Element cell = root.append("td", "a < b");
        cell.append("br");
    }
    EXPECT_EQ(document.html(false), "<div><td>a &lt; b<br></td></div>\n") << "linked children survive their handles";

    // Unlinked nodes: freed once, by their last handle (LeakSanitizer and ASan watch these).
    auto unlinked = [&]
    {
        // The new node belongs to the document but has no parent. Freeing the document's tree
        // would not reach it, so the handles have to free it.
        return Element(
            Node(XML::xmlNewDocNode(document.doc(), nullptr, reinterpret_cast<const XML::xmlChar *>("p"), nullptr)));
    };
    {
        Element alone = unlinked();
    }
    {
        Element first = unlinked();
        Element copy = first;
        Element assigned = unlinked();
        // assigned held a node of its own until here. It was that node's only handle, so the node
        // has to be freed now.
        assigned = first;
        copy.css("color", "red");
        Element moved = std::move(copy);
        // Assigning a handle to itself must not release the node before taking it again. The same
        // is tried below with a move.
        Element &same = moved;
        moved = same;
        Element &itself = assigned;
        assigned = std::move(itself);
        EXPECT_EQ(assigned.css("color"), "red") << "copies share one editor";
    }
    {
        Element first = unlinked();
        Element again = Node(first.node());
        again = first; // separately made handles on one node: the old one must not free what it takes
    }
    {
        // A handle moved along an element chain, as the block generators do.
        Element cursor = root;
        // The cursor lets go of its former element, which stays alive through its parent. Only the
        // last element has a style pending, written when the block ends and so before the document
        // is serialised.
        cursor = cursor.append("table");
        cursor = cursor.append("tr");
        cursor.css("height", "1px");
    }
    EXPECT_EQ(document.html(false), "<div><td>a &lt; b<br></td><table><tr style=\"height:1px;\"></tr></table></div>\n");
}

TEST(MSComment, ConditionalComments)
{
    // Four comments in a row: a complete conditional one around a table, an opening half, a
    // closing half, and a complete one with nothing inside. The two halves, at index 1 and 2, are
    // refused.
    const char *text = "<div><!--[if mso]><table></table><![endif]--><!--[if !mso]><!--><!--<![endif]--><!--[if "
                       "mso]><![endif]--></div>";
    Document document = fragment(text);
    Element div = Node(document.node()->children);
    std::vector<Node> comments;
    for (XML::xmlNode *child = div.node()->children; child != nullptr; child = child->next)
        comments.emplace_back(child);
    // The code below indexes up to 3, so another count has to stop the test here.
    ASSERT_EQ(comments.size(), 4u);
    {
        // The inner markup becomes a document of its own and is written back when this handle
        // ends, even after mere reading. That is where the newline before the closing mark comes
        // from in the check below.
        MSComment mso = comments[0];
        EXPECT_EQ(mso.html(false), "<table></table>\n");
    }
    EXPECT_EQ(contentOf(comments[0]), "[if mso]><table></table>\n<![endif]");
    {
        MSComment mso = comments[0];
        // Points into mso's own tree, so it is declared later and therefore destroyed before mso
        // writes that tree back.
        Element table = Node(mso.node()->children);
        table.append("tr");
    }
    EXPECT_EQ(contentOf(comments[0]), "[if mso]><table><tr></tr></table>\n<![endif]");
    for (int i : {1, 2})
        EXPECT_EQ(message([&] { MSComment c = comments[size_t(i)]; }), "Not a conditonal comment") << i;
    {
        MSComment empty = comments[3];
        EXPECT_TRUE(empty.empty());
    }
    EXPECT_EQ(contentOf(comments[3]), "[if mso]>\n<![endif]") << "an empty inner HTML writes back no document type";
}

TEST(Entity, TableMatchesPython)
{
    // Python's table serves as an independent source, printed as one name and one decimal code
    // point a line.
    std::string listing = run("/usr/bin/python3 -c 'import html.entities as e\n"
                              "for k, v in e.name2codepoint.items(): print(k, v)'");
    std::map<std::string, unsigned> expected;
    // The 63 in the scan format leaves one byte of these 64 for the terminator.
    char name[64];
    unsigned code;
    // sscanf does not move through the text, so the body steps past the next newline itself; a
    // last line without one ends the loop.
    for (const char *line = listing.c_str(); sscanf(line, "%63s %u", name, &code) == 2;)
    {
        expected[name] = code;
        line = strchr(line, '\n');
        if (line == nullptr) break;
        ++line;
    }
    // An empty or partial listing, as when Python cannot be run, stops the test here.
    ASSERT_EQ(expected.size(), 252u) << listing;
    // The tested table departs from Python's in four names. apos is an addition, which makes 253
    // entries; nbsp becomes a plain space, and lang and rang take the code points U+3008 and
    // U+3009.
    expected["apos"] = 0x27;
    expected["nbsp"] = 0x20;
    expected["lang"] = 0x3008;
    expected["rang"] = 0x3009;
    // Encodes up to three bytes, enough for the code points here. For 0xe9 the two-byte branch
    // gives 0xc0 | 3 = 0xc3 and 0x80 | 0x29 = 0xa9.
    auto utf8 = [](unsigned c)
    {
        std::string s;
        if (c < 0x80)
            s += char(c);
        else if (c < 0x800)
            s += {char(0xc0 | c >> 6), char(0x80 | (c & 0x3f))};
        else
            s += {char(0xe0 | c >> 12), char(0x80 | (c >> 6 & 0x3f)), char(0x80 | (c & 0x3f))};
        return s;
    };
    // Must hold before the loop, which uses one index for the table while it walks the map. The
    // map's order puts capitals before small letters, so the walk proves the table's sorting as
    // well.
    ASSERT_EQ(Entity::size, expected.size());
    size_t i = 0;
    for (const auto &[key, value] : expected)
    {
        EXPECT_EQ(Entity::table[i].name, key) << "sorted in byte order";
        EXPECT_EQ(Entity::table[i].text, utf8(value)) << key;
        ++i;
    }
    // The size leaves out the closing entry, so this index is still inside the table.
    EXPECT_STREQ(Entity::table[Entity::size].name, "") << "ends with an empty entry";
}

TEST(Entity, Decode)
{
    // In "&ab&cd;&&lt;" the first & meets another & before a semicolon, so &ab stays. &cd; is
    // complete but unknown and becomes cd, the lone & stays, and &lt; becomes <, which gives
    // "&abcd&<".
    struct Case
    {
        const char *what, *in, *out;
    } cases[] = {
        {"one pass", "a &amp;lt; b", "a &lt; b"},
        {"nbsp is a plain space", "a&nbsp;b", "a b"},
        {"capitals are not matched", "&Eacute;", "&Eacute;"},
        {"numeric references stay", "&#233;&#xe9;", "&#233;&#xe9;"},
        {"an unknown name loses its marks", "&foo;", "foo"},
        {"no ampersand", "amp", "amp"},
        {"several, and UTF-8", "&lt;&eacute;&gt;&rang;", "<\xc3\xa9>\xe3\x80\x89"},
        {"unfinished references", "&amp &; & ;&amp", "&amp &; & ;&amp"},
        {"a reference after a broken one", "&ab&cd;&&lt;", "&abcd&<"},
        {"digits end the letters", "&amp1;", "&amp1;"},
        {"empty", "", ""},
    };
    for (const auto &test : cases)
        EXPECT_EQ(Entity::decode(test.in), test.out) << test.what;
}

// Thread function that decodes an & followed by 1,048,576 letters. Without a semicolon the text
// has to stay whole; with one it is an unknown name, so both marks go and substr(1) remains. The
// outcome goes back through the pointer.
void *decodeLong(void *result)
{
    std::string text = "&" + std::string(1 << 20, 'x');
    *static_cast<bool *>(result) = Entity::decode(text) == text && Entity::decode(text + ";") == text.substr(1);
    return nullptr;
}

TEST(Entity, LongRunOnSmallStack)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 256 KiB is a quarter of the run's length in bytes, so a decoder that used stack for each
    // letter would overflow it.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    bool result = false;
    ASSERT_EQ(pthread_create(&thread, &attributes, decodeLong, &result), 0);
    // The thread writes result through a pointer, so it has to be finished before result is read
    // or goes out of scope.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(result);
}

} // namespace

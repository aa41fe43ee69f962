/*
 * Runs the same checks over three HTML wrappers, one on a libxml2 tree and two on MyHTML, and pins
 * down where their results agree and where they differ. The shared tests build a document from a
 * Kind, change nodes through the common interface while walking, and then compare the written
 * HTML. The callback's return value steers the walk: true enters the children, false skips them
 * but still goes on to the next sibling. Two further tests cover the depth limit and copies that
 * must survive their source.
 */
#include "responsive/hypertext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Norvander::Responsive::HyperText;
namespace Dom = Norvander::Html::Dom;

namespace
{

// The test parameter. A new value needs a branch in make and another in the naming function where
// the suite is instantiated.
enum class Kind
{
    Dom,
    MyHtmlDocument,
    MyHtmlFragment
};

std::shared_ptr<DocumentWrapper> make(Kind kind, const std::string &text)
{
    switch (kind)
    {
    case Kind::Dom:
        return std::make_shared<DomDocumentWrapper>(text);
    case Kind::MyHtmlDocument:
        return std::make_shared<MyHtmlDocumentWrapper>(text);
    case Kind::MyHtmlFragment:
        return std::make_shared<MyHtmlFragmentWrapper>(text);
    }
    return nullptr;
}

/// Calls `visit` on the first node, in walk order, with this name.
void onFirst(DocumentWrapper &document, const std::string &name, const std::function<void(NodeWrapper &)> &visit)
{
    bool done = false;
    document.traverse(
        [&](NodeWrapper &node)
        {
            // Returning false skips only the children and does not end the walk, so this flag is
            // what keeps a later match from being visited.
            if (done) return false;
            // The name may be null, so that is checked before it is compared with a string.
            if (node.valid() && node.name() != nullptr && name == node.name())
            {
                visit(node);
                done = true;
            }
            return true;
        });
    // Without this, a missing node would mean that the expectations inside the visit never ran and
    // the test passed.
    EXPECT_TRUE(done) << "no " << name;
}

/// Element names, texts and comments in walk order.
std::vector<std::string> walk(DocumentWrapper &document)
{
    std::vector<std::string> seen;
    document.traverse(
        [&](NodeWrapper &node)
        {
            // A text node adds its node name and not its content, while a comment adds its content
            // behind an exclamation mark.
            seen.push_back(node.isComment() ? "!" + node.content() : node.name());
            return true;
        });
    return seen;
}

// The two MyHTML wrappers share their expectations, so the tests branch only between them and the
// libxml2 one.
class Wrappers : public testing::TestWithParam<Kind>
{
protected:
    bool myhtml() const { return GetParam() != Kind::Dom; }
    // The two libraries name text nodes differently, so lookups and expected walks go through
    // this.
    const char *textName() const { return myhtml() ? "-text" : "text"; }
};

} // namespace

TEST_P(Wrappers, HtmlOfAFragment)
{
    // Three top-level nodes, one of them a comment, show both differences: whether siblings stay
    // siblings and whether comments are written.
    const std::string text = "<b>a</b><!--note--><i>b</i>";
    auto document = make(GetParam(), text);
    if (myhtml())
        EXPECT_EQ(document->html(), text);
    else
        // libxml2 2.9.14 nests the later top-level elements into the first one when
        // it implies no body; only elements are part of the output.
        EXPECT_EQ(document->html(), "<b>a<i>b</i></b>");
}

TEST_P(Wrappers, WalksReadsAndChanges)
{
    auto document = make(GetParam(), "<p class=\"c\" id=\"p\">one<a href=\"u\">two</a></p><!--[if mso]>x<![endif]-->");
    std::vector<std::string> seen = walk(*document);
    // The conditional comment is one node whatever it holds, so the x inside it does not appear as
    // a text of its own.
    std::vector<std::string> expected = {"p", textName(), "a", textName(), "![if mso]>x<![endif]"};
    EXPECT_EQ(seen, expected);

    // Children are walked only when the callback asks for them.
    size_t count = 0;
    document->traverse(
        [&](NodeWrapper &)
        {
            ++count;
            return false;
        });
    // The two are the paragraph and the comment. The full walk above saw five nodes, so the three
    // inside the paragraph were skipped.
    EXPECT_EQ(count, 2u);

    onFirst(*document, "p",
            [&](NodeWrapper &node)
            {
                EXPECT_FALSE(node.isComment());
                // These pointers are kept across the changes below: id becomes q, yet the value
                // read earlier must still say p.
                const char *first = node.attribute("class");
                const char *second = node.attribute("id");
                EXPECT_EQ(node.attribute("style"), nullptr);
                EXPECT_STREQ(first, "c");
                EXPECT_STREQ(second, "p");
                std::vector<std::string> attributes;
                node.attributes([&](const char *name, const char *value)
                                { attributes.push_back(std::string(name) + "=" + value); });
                EXPECT_EQ(attributes, (std::vector<std::string>{"class=c", "id=p"}));
                node.removeAttribute("title");
                node.attribute("id", std::string("q"));
                EXPECT_STREQ(first, "c") << "values read before stay valid";
                EXPECT_STREQ(second, "p");
                EXPECT_STREQ(node.attribute("id"), "q");
            });
    onFirst(*document, "a",
            [&](NodeWrapper &node)
            {
                // The setter can be called on a const wrapper and still changes the document. The
                // value is given as plain text, and its ampersand is escaped only in the output.
                const NodeWrapper &constant = node;
                constant.attribute("href", "v&w");
                node.attribute("target", "_blank");
                // After being set, given null and removed, the attribute may leave nothing behind
                // in the output.
                node.attribute("target", nullptr);
                node.removeAttribute("target");
            });
    onFirst(*document, textName(),
            [&](NodeWrapper &node)
            {
                // Content is read and set as plain text; the less-than sign is escaped when the
                // HTML is written.
                EXPECT_EQ(node.content(), "one");
                node.content("1 < 2");
            });
    if (myhtml())
        EXPECT_EQ(document->html(),
                  "<p class=\"c\" id=\"q\">1 &lt; 2<a href=\"v&amp;w\">two</a></p><!--[if mso]>x<![endif]-->");
    else
        EXPECT_EQ(document->html(), "<p class=\"c\" id=\"q\">1 &lt; 2<a href=\"v&amp;w\">two</a></p>");
}

TEST_P(Wrappers, RemovingAnAbsentAttributeLeavesNoTrace)
{
    // Neither call may create an empty attribute in passing. The alt is present with an empty
    // value, which is not the same as absent, and must be kept.
    const std::string text = "<img src=\"a.png\" alt=\"\">";
    auto document = make(GetParam(), text);
    onFirst(*document, "img",
            [](NodeWrapper &node)
            {
                node.removeAttribute("title");
                node.attribute("width", nullptr);
            });
    // libxml2's content() is XML serialisation: the empty element closes itself.
    EXPECT_EQ(document->html(), myhtml() ? text : "<img src=\"a.png\" alt=\"\"/>");
}

TEST_P(Wrappers, CopyToAnHtmlTree)
{
    DomDocumentWrapper target("<div></div>");
    // The div is the first child of the document node, and the copies land inside it.
    Dom::Node parent(target.document().node()->children);
    auto document =
        make(GetParam(), "<table class=\"t\"><tr><td>x &amp; y</td></tr></table></p><!--c--><img src=\"i\" alt>");
    document->traverse(
        [&](NodeWrapper &node)
        {
            // A copy takes its whole subtree along. Returning true would visit the children as
            // well and copy them a second time.
            node.copyTo(parent);
            return false;
        });
    // The empty paragraph that the stray end tag makes has no markup of its own and
    // is lost; the tbody holds parsed rows and is kept.
    if (myhtml())
        EXPECT_EQ(target.html(), "<div><table class=\"t\"><tbody><tr><td>x &amp; y</td></tr></tbody></table>"
                                 "<!--c--><img src=\"i\" alt=\"\"/></div>");
    else
        // As libxml2 2.9.14 parsed it: the later top-level nodes went into the table.
        EXPECT_EQ(target.html(),
                  "<div><table class=\"t\"><tr><td>x &amp; y</td></tr><img src=\"i\" alt=\"\"/></table><!--c--></div>");
}

TEST_P(Wrappers, ClonesHoldTheirChanges)
{
    auto document = make(GetParam(), "<p><a href=\"http://old.example/\">x</a> <a href=\"keep\">y</a></p>");
    // The change is made before cloning, because a clone must carry the current state and not the
    // text first parsed.
    onFirst(*document, "a", [](NodeWrapper &node) { node.attribute("href", "http://new.example/"); });
    std::shared_ptr<DocumentWrapper> copy(document->clone());
    EXPECT_EQ(copy->html(), document->html());
    EXPECT_NE(copy->html().find("http://new.example/"), std::string::npos);

    if (myhtml())
    {
        // For either MyHTML kind exactly one of these casts succeeds. The static_cast to the
        // common container type lets both branches of the choice below yield the same reference
        // type.
        auto *wrapper = dynamic_cast<MyHtmlFragmentWrapper *>(copy.get());
        auto *other = dynamic_cast<MyHtmlDocumentWrapper *>(copy.get());
        const Norvander::MyHTML::Container &container =
            wrapper != nullptr ? static_cast<const Norvander::MyHTML::Container &>(wrapper->container())
                               : other->container();
        EXPECT_EQ(container.original(), document->html()) << "the copy is parsed from the changed source";
        bool changed = false;
        // Returning true takes the walk through the whole tree, so a single changed node anywhere
        // would set the flag. In the copy the new link is part of the source and no longer counts
        // as a change.
        container.traverse(
            [&](Norvander::MyHTML::Node &node)
            {
                changed = changed || node.changed();
                return true;
            });
        EXPECT_FALSE(changed);
    }

    // Changing either leaves the other as it was.
    std::string before = document->html();
    onFirst(*copy, "a", [](NodeWrapper &node) { node.attribute("href", "http://copy.example/"); });
    EXPECT_EQ(document->html(), before);
    onFirst(*document, "p", [](NodeWrapper &node) { node.attribute("class", "original"); });
    EXPECT_EQ(copy->html().find("original"), std::string::npos);
    EXPECT_NE(copy->html().find("http://copy.example/"), std::string::npos);
}

// The suite has no prefix. GoogleTest builds each test's name from the returned text, which must
// be unique within the suite and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(, Wrappers, testing::Values(Kind::Dom, Kind::MyHtmlDocument, Kind::MyHtmlFragment),
                         [](const testing::TestParamInfo<Kind> &info)
                         {
                             switch (info.param)
                             {
                             case Kind::Dom:
                                 return "Dom";
                             case Kind::MyHtmlDocument:
                                 return "MyHtmlDocument";
                             case Kind::MyHtmlFragment:
                                 return "MyHtmlFragment";
                             }
                             return "";
                         });

TEST(MyHtmlWrapper, DeepSourcesAreRefusedAlsoWhenCloned)
{
    std::string deep;
    // The tags are never closed, so each div nests in the one before and the depth grows with
    // every round.
    for (int i = 0; i < 1000; ++i)
        deep += "<div>";
    EXPECT_THROW(MyHtmlFragmentWrapper wrapper(deep), std::runtime_error);

    // A changed style text is written raw, so its source can parse deeper than the original.
    MyHtmlFragmentWrapper wrapper("<style>p {}</style>");
    wrapper.traverse(
        [&](NodeWrapper &node)
        {
            // The closing tag in the new content ends the style when the markup is parsed again,
            // so the divs behind it become real elements instead of style text.
            if (std::string(node.name()) == "-text") node.content("</style>" + deep);
            return true;
        });
    try
    {
        // The error is due here, where the changed source is parsed again. Setting the content
        // happens outside the try block and must not throw.
        std::unique_ptr<DocumentWrapper> copy(wrapper.clone());
        FAIL() << "cloned";
    }
    catch (const std::runtime_error &error)
    {
        EXPECT_STREQ(error.what(), "failed to parse fragment: Excessive depth");
    }
}

TEST(DomWrapper, CopiesOutliveTheirSource)
{
    DomDocumentWrapper target("<div></div>");
    Dom::Node parent(target.document().node()->children);
    {
        // The inner scope destroys the source before the target is compared, so the copies cannot
        // lean on its nodes or strings.
        DomDocumentWrapper source("<p class=\"c\" data-long-attribute-name=\"v\"><span>t</span><!--c--></p>");
        source.traverse(
            [&](NodeWrapper &node)
            {
                node.copyTo(parent);
                return false;
            });
    }
    // Parsed after the source is gone and with the same names, this document can reuse the freed
    // memory. A name or text still pointing there could then show up as wrong output in the
    // target.
    DomDocumentWrapper other("<p class=\"c\" data-long-attribute-name=\"v\"><span>t</span><!--c--></p><b>noise</b>");
    EXPECT_EQ(target.html(), "<div><p class=\"c\" data-long-attribute-name=\"v\"><span>t</span><!--c--></p></div>");
}

/*
 * Checks edits of inline styles through an Element: they gather in the handle and its copies, and
 * reach the style attribute when the last copy is destroyed. The tests therefore keep their
 * handles in an inner block and read the attribute after it closes. Styled owns the document and
 * has to outlive those handles.
 */
#include "html/dom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Norvander::Html::Dom;

namespace
{

// One element per case, its style given as the attribute's text (null for none).
class Styled
{
public:
    // 16 and 7 are the byte counts of the two literals, so a changed literal needs a new length.
    explicit Styled(const char *style)
        : _document(style ? "<p style=''></p>" : "<p></p>", style ? 16 : 7, "utf-8", false),
          _node(_document.node()->children)
    {
        // Set by a call, not pasted into the markup, so a style with quotes, such as
        // font-family:'a;b', needs no escaping.
        if (style) _node.attribute("style", style);
    }

    Node node() const { return _node; }
    // The attribute as it stands now; "(none)" when there is none.
    std::string style() const
    {
        // present() has to be asked first: value() is null for a missing attribute, and a
        // std::string must not be built from null.
        Attribute style(_node, "style");
        return style.present() ? style.value() : "(none)";
    }

private:
    // Declared before _node, whose initialiser reads it.
    Document _document;
    Node _node;
};

TEST(InlineCss, Edits)
{
    struct Case
    {
        const char *what;
        const char *style;
        std::vector<std::pair<const char *, const char *>> edits;
        std::string result;
    } cases[] = {
        {"sorted, no spaces, a final semicolon",
         "color: red; background: blue",
         {{"width", "10px"}},
         "background:blue;color:red;width:10px;"},
        {"the last value wins", nullptr, {{"a", "1"}, {"a", "2"}}, "a:2;"},
        {"an empty value removes", "a:1;b:2", {{"a", ""}}, "b:2;"},
        {"removing what is not set changes nothing", "b : 2", {{"a", ""}}, "b : 2"},
        {"a later duplicate wins", "a:1;a:2", {{"b", "3"}}, "a:2;b:3;"},
        {"delimiter runs are skipped", "a:;b:c", {{"z", "1"}}, "a:b:c;z:1;"},
        {"a semicolon in quotes still ends the value", "font-family:'a;b'", {{"z", "1"}}, "font-family:'a;z:1;"},
        {"a trailing name without value is dropped", "a:1;b", {{"z", "1"}}, "a:1;z:1;"},
        {"names keep their case", "Color:red", {{"color", "blue"}}, "Color:red;color:blue;"},
        {"white space is trimmed", "  a \t:\n 1 ;", {{"z", "1"}}, "a:1;z:1;"},
        {"no property left removes the attribute", "a:1", {{"a", ""}}, "(none)"},
        {"none is ever added empty", nullptr, {{"a", "1"}, {"a", ""}}, "(none)"},
        {"reading never rewrites", " a : 1 ", {}, " a : 1 "},
    };
    for (const auto &test : cases)
    {
        Styled styled(test.style);
        {
            Element element = styled.node();
            for (const auto &[name, value] : test.edits)
                element.css(name, value);
            // A read after the edits must not alter the result; in the last case, without edits,
            // it is the only call.
            element.css("never-set");
        }
        EXPECT_EQ(styled.style(), test.result) << test.what;
    }
}

TEST(InlineCss, ReadsAndSharing)
{
    Styled styled("color: red");
    {
        Element element = styled.node();
        EXPECT_EQ(element.css("color"), "red");
        // Compared by address: an unset property gives back the shared empty string itself.
        EXPECT_EQ(&element.css("width"), &Norvander::Html::empty_string);
    }
    EXPECT_EQ(styled.style(), "color: red") << "a read writes nothing back";

    Styled bare(nullptr);
    {
        Element element = bare.node();
        EXPECT_EQ(element.css("color"), "");
    }
    EXPECT_EQ(bare.style(), "(none)");

    {
        Element first = styled.node();
        first.css("a", "1");
        {
            Element copy = first;
            copy.css("b", "2");
            Element assigned = Node(styled.node());
            assigned = copy;
            assigned.css("c", "3");
        }
        EXPECT_EQ(styled.style(), "color: red") << "written once, by the last copy";
        EXPECT_EQ(first.css("c"), "3");
    }
    EXPECT_EQ(styled.style(), "a:1;b:2;c:3;color:red;");

    {
        Element one = styled.node();
        Element two = styled.node();
        // Both handles work from the attribute before either has written. two writes it with x:2
        // added, then one replaces that with its own set and y:1, so x:2 is lost.
        two.css("x", "2");
        one.css("y", "1");
        // Destroyed in reverse: one writes last and wins.
    }
    EXPECT_EQ(styled.style(), "a:1;b:2;c:3;color:red;y:1;");
}

} // namespace

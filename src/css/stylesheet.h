#pragma once
/*
 * Style sheets: the top-level parser state of the CSS library, fed with one or
 * more texts through Block::append (the contents of several style elements one
 * after the other), written back with toString, and inlined into the style
 * attributes of an HTML document by inlinize.
 *
 * An @import counts only before the first rule or at-rule and is never fetched;
 * @charset, "<!--" and "-->" are skipped; at-rules (@media, @font-face, ...) are
 * kept as text, written after all plain rules and never inlined.
 *
 * A filled style sheet is only read by toString and inlinize, so one instance
 * may serve several threads at once as long as nobody appends to it. A document
 * must not be inlined by two threads at the same time.
 */
#include "css/block.h"
#include "css/rule.h"
#include "html/document.h"
#include "html/node.h"

#include <list>
#include <string>

namespace Norvander::CSS
{

/// An at-rule kept as written (comments dropped), up to its closing brace, or its ";" when it has none.
class AtBlock : public Block
{
public:
    explicit AtBlock(std::string text) : text(std::move(text)) {}

    Block *process(int token, const char *text, size_t length) override;
    std::string toString() const override { return text; }

    std::string text;
    /// Brace depth; -1 once complete.
    int depth = 0;
};

/// An @import statement up to its ";"; nothing fetches it and nothing writes it back.
class Import : public Block
{
public:
    /// Media queries after the URL: taken and dropped.
    class Queries : public Block
    {
    public:
        Block *process(int, const char *, size_t) override { return this; }
        std::string toString() const override { return {}; }
    };
    /// The value of a quoted URL; the url(...) form leaves it empty.
    class Url : public std::string
    {
    public:
        virtual ~Url() = default;
    };

    Block *process(int token, const char *text, size_t length) override;
    std::string toString() const override { return {}; }

    Url url;
    Queries queries;
    bool done = false;
};

template <typename Document, typename Node> class Stylesheet : public Block
{
public:
    Stylesheet() = default;
    Stylesheet(const Stylesheet &) = delete;
    Stylesheet &operator=(const Stylesheet &) = delete;

    /// Never hands a token back.
    Block *process(int token, const char *text, size_t length) override;
    /// Every rule as "selectors{declarations}" and a line feed, then the at-rules as kept.
    std::string toString() const override;

    /**
     * Writes the rules into the style attribute of every element of `document`, visited depth first in
     * document order; the style elements stay as they are. For each element only the rules whose rightmost
     * compound can fit it (by id, class or element name; the others always) are tried, in source order, which
     * gives exactly the result of inlinizeEach.
     */
    void inlinize(Document &document) const;
    /// The same, trying every rule on every element: the reference that inlinize must equal.
    void inlinizeEach(Document &document) const;

    std::list<Import> imports;
    std::list<Rule<Node>> rules;
    std::list<AtBlock> atBlocks;
    Block *current = nullptr;
};

} // namespace Norvander::CSS

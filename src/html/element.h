#pragma once
#include "html/node.h"

#include <memory>
#include <string>

namespace Norvander::Html::Dom
{

class InlineCss;

/*
 * An element handle with its inline-style editor. Copies and assignments share
 * the editor and the ownership of an unlinked node: the style attribute is
 * written, and an unlinked node freed, once, by the last of them. Handles made
 * separately on one node (two conversions of a Node) have an editor each, and
 * the later write-back wins.
 */
class Element : public Node
{
public:
    /// Throws std::bad_cast for a null node or one that is not an element.
    explicit Element(const Node &node);
    Element(const Element &other);
    Element(Element &&other) noexcept;
    Element &operator=(const Element &other);
    Element &operator=(Element &&other) noexcept;
    ~Element() override;

    /// A new last child `name` (with a text child when `text` is not null, escaped on output), linked into
    /// this element's tree.
    Element append(const char *name, const char *text = nullptr);

    /// Sets a style property, or removes it for an empty value; the attribute is written when the last
    /// handle sharing the editor goes.
    void css(std::string name, std::string value);
    /// The property's value, or Html::empty_string; valid until the property changes.
    const std::string &css(const std::string &name);

private:
    Element(XML::xmlNode *node, bool) : Node(node) {}
    void release(bool mayFree) noexcept;
    const std::shared_ptr<InlineCss> &shared() const;

    // Shared with copies; made on the first style access or the first copy.
    mutable std::shared_ptr<InlineCss> _css;
};

} // namespace Norvander::Html::Dom

#pragma once
/*
 * Handles on the nodes of a libxml2 HTML tree. A Node only points at its node
 * and never frees it; Text, Comment and Element free an unlinked node (one
 * without a parent) when their handle goes, so a node that was never attached
 * belongs to the handle that holds it, and a linked node to its tree. Handles
 * are used on the tree's one thread; none may outlive its document.
 */
#include "dynamic/xml.h"

#include <functional>

namespace Norvander::Html::Dom
{

class Text;
class Comment;
class Element;
class MSComment;
class Document;

class Node
{
public:
    explicit Node(XML::xmlNode *node = nullptr) : _node(node) {}
    Node(const Node &) = default;
    Node &operator=(const Node &) = default;
    virtual ~Node() = default;

    /// The libxml2 node (null for an empty handle), open for reading its kind, name, content and links.
    XML::xmlNode *node() const { return _node; }

    /// The node's document, not owned by the handle; a null document for a null or detached node.
    Document document() const;

    /// Throw std::bad_cast for a null node or one of another kind.
    operator Text() const;
    operator Comment() const;
    operator Element() const;
    /// Also throws "Not a conditonal comment" for a comment without both markers.
    operator MSComment() const;

    /// Depth first below this node; the callback says whether to walk the given node's children. It may change
    /// the node but must not unlink or free it.
    void traverse(const std::function<bool(Node &)> &callback) const;

    void attribute(const char *name, const char *value);

    /// Adds `name` to the class attribute unless a word of it already equals `name` ignoring case.
    void addClass(const char *name);

protected:
    XML::xmlNode *_node;
};

/// A text node; frees an unlinked node when it goes. Move only, so the node has one owner.
class Text : public Node
{
public:
    explicit Text(const Node &node);
    Text(Text &&other) noexcept : Node(other._node) { other._node = nullptr; }
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    ~Text() override;
};

/// A comment node; frees an unlinked node when it goes. Move only, so the node has one owner.
class Comment : public Node
{
public:
    explicit Comment(const Node &node);
    Comment(Comment &&other) noexcept : Node(other._node) { other._node = nullptr; }
    Comment(const Comment &) = delete;
    Comment &operator=(const Comment &) = delete;
    ~Comment() override;
};

} // namespace Norvander::Html::Dom

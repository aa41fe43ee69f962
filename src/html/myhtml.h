#pragma once
/*
 * Source-preserving editing of user HTML over the myhtml HTML5 parser. A
 * Container keeps the text it was parsed from beside the tree; nodes that are
 * changed are marked in myhtml's user-data word, and source() copies every
 * untouched stretch of the text byte for byte, writing only the start tags and
 * texts that were changed.
 *
 * Nodes without source markup (html, head, body, tbody and the like that the
 * parser implied) are "virtual": their attributes cannot be changed, since there
 * is no source to replace. A virtual node whose children are all ignored is
 * itself ignored, and navigation steps over it.
 *
 * Every container has its own myhtml instance in single-threaded mode and is
 * used by one thread at a time. Trees nesting deeper than 256 elements are
 * refused: the walks here and libxml2's node copy recurse per level.
 *
 * `Norvander::MyHTML`, source-preserving editing of user HTML over myhtml (linked at build time): `Handle` (one
 * single-threaded instance), `Tree` (a fragment in the div context or a document; releases what it made when it
 * fails part-way), `Container` with `Document` and `Fragment` (its own copy of the text, an instance and a tree
 * each; `traverse`, `source()` copying every untouched stretch of the text and re-serialising only changed start
 * tags and texts), `Node` (navigation over ignored parser-implied nodes, `setNodeValue`, `textContent` without
 * recursion, the changed mark in myhtml's user-data word), `Attribute` (replaced at the end of the tag; nothing on
 * virtual nodes), `myhtml_status_to_string` as this system's own table; trees nesting deeper than 256 elements are
 * refused ("failed to parse fragment: Excessive depth"); one thread per container.
 *
 * It links: myhtml.
 */
#include <myhtml/api.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace Norvander::MyHTML
{

/// Elements a parsed tree may nest, the same limit as libxml2's parser.
inline constexpr size_t maxDepth = 256;

/// The text for a myhtml status number; "Unknown error" for numbers it does not know.
const char *myhtml_status_to_string(unsigned int status);

/// The error text of a parse that ended with this status.
std::string parseError(unsigned int status);

/// One myhtml instance, single-threaded.
class Handle
{
public:
    Handle();
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    virtual ~Handle();

    myhtml_t *handle() const { return _handle; }

private:
    myhtml_t *_handle;
};

/// One parsed tree; the text must outlive it (positions refer to it).
class Tree
{
public:
    Tree(const Handle &handle, const char *text, size_t size, bool fragment);
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    virtual ~Tree();

    myhtml_tree_t *tree() const { return _tree; }

private:
    myhtml_tree_t *_tree;
};

class Node
{
public:
    Node(myhtml_tree_t *tree = nullptr, myhtml_tree_node_t *node = nullptr) : _tree(tree), _node(node) {}
    Node(const Node &) = default;
    Node &operator=(const Node &) = default;
    virtual ~Node() = default;

    myhtml_tree_t *tree() const { return _tree; }
    myhtml_tree_node_t *node() const { return _node; }
    bool valid() const { return _node != nullptr; }

    Node firstChild() const;
    Node lastChild() const;
    Node next() const;
    Node prev() const;

    void traverse(const std::function<bool(Node &)> &callback) const;

    bool setNodeValue(const std::string &text) const;
    std::string textContent() const;

    /// myhtml's tag id and name ("-text" for texts, "_comment" for comments).
    myhtml_tag_id_t tagId() const;
    const char *name() const;
    /// The node's own text (text and comment nodes); null for others.
    const char *text(size_t *length = nullptr) const;

    bool changed() const;
    void markChanged() const;
    /// No markup of its own in the source.
    bool isVirtual() const;
    bool ignored() const;

private:
    myhtml_tree_t *_tree;
    myhtml_tree_node_t *_node;
};

/// One attribute of a node, looked up by name; the name is the caller's and not copied.
class Attribute
{
public:
    Attribute(myhtml_tree_t *tree, myhtml_tree_node_t *node, const char *name);
    Attribute(const Node &node, const char *name) : Attribute(node.tree(), node.node(), name) {}
    Attribute(const Attribute &) = delete;
    Attribute &operator=(const Attribute &) = delete;
    virtual ~Attribute() = default;

    /// Replaces the attribute (it moves after the others), or removes it for null.
    Attribute &operator=(const char *value);
    Attribute &operator=(const std::string &value) { return *this = value.c_str(); }

    bool present() const { return _attribute != nullptr; }
    const char *value() const;

private:
    myhtml_tree_t *_tree;
    myhtml_tree_node_t *_node;
    myhtml_tree_attr_t *_attribute;
    const char *_name;
};

class Container
{
public:
    Container(const char *text, size_t size)
        : _source(text, size), _tree(_handle, _source.data(), _source.size(), _fragment)
    {
    }
    explicit Container(const std::string &text) : Container(text.data(), text.size()) {}
    Container(const Container &) = delete;
    Container &operator=(const Container &) = delete;
    virtual ~Container() = default;

    const std::string &original() const { return _source; }
    bool fragment() const { return _fragment; }
    myhtml_tree_t *tree() const { return _tree.tree(); }

    /// The first top-level node, ignored or not.
    Node first() const;

    void traverse(const std::function<bool(Node &)> &callback) const;

    std::string source() const;

private:
    std::string _source;
    Handle _handle;
    bool _fragment = true;
    Tree _tree;
};

std::ostream &operator<<(std::ostream &stream, const Container &container);

class Document : public Container
{
public:
    using Container::Container;
};

class Fragment : public Container
{
public:
    using Container::Container;
};

} // namespace Norvander::MyHTML

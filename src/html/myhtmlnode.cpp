/*
 * Navigates, reads and edits single myhtml nodes. Navigation passes through ignoredNode, so empty
 * parser-implied nodes stay hidden, while textContent walks the raw links. Edits set the mark in
 * the user-data word, and Container::source() rewrites only marked nodes, so a change made without
 * the mark would not show in its output.
 */
#include "html/myhtml.h"

#include <cstring>
#include <string>

namespace Norvander::MyHTML
{

namespace
{

// The user-data word holds the status: null untouched, this value changed.
void *const changedMark = reinterpret_cast<void *>(1);

// A node with markup ends the search at once. An implied tbody around a tr from the source is
// therefore kept, while an implied head without children is ignored.
bool ignoredNode(myhtml_tree_node_t *node)
{
    if (myhtml_node_element_position(node).length != 0) return false;
    for (myhtml_tree_node_t *child = myhtml_node_child(node); child != nullptr; child = myhtml_node_next(child))
        if (!ignoredNode(child)) return false;
    return true;
}

// Returns the given node itself when it is not ignored, so callers pass the first candidate, not
// the node they are leaving. Null passes through.
myhtml_tree_node_t *forward(myhtml_tree_node_t *node)
{
    while (node != nullptr && ignoredNode(node))
        node = myhtml_node_next(node);
    return node;
}

myhtml_tree_node_t *backward(myhtml_tree_node_t *node)
{
    while (node != nullptr && ignoredNode(node))
        node = myhtml_node_prev(node);
    return node;
}

} // namespace

Node Node::firstChild() const
{
    return Node(_tree, _node != nullptr ? forward(myhtml_node_child(_node)) : nullptr);
}

Node Node::lastChild() const
{
    return Node(_tree, _node != nullptr ? backward(myhtml_node_last_child(_node)) : nullptr);
}

Node Node::next() const
{
    return Node(_tree, _node != nullptr ? forward(myhtml_node_next(_node)) : nullptr);
}

Node Node::prev() const
{
    return Node(_tree, _node != nullptr ? backward(myhtml_node_prev(_node)) : nullptr);
}

void Node::traverse(const std::function<bool(Node &)> &callback) const
{
    for (Node child = firstChild(); child.valid();)
    {
        // Remembers the sibling position, as the callback may reassign child. The next sibling is
        // looked up after the callback, so nodes it inserted right behind this one are visited
        // too.
        Node current = child;
        if (callback(child) && child.valid()) child.traverse(callback);
        child = current.next();
    }
}

bool Node::setNodeValue(const std::string &text) const
{
    if (_node == nullptr) return false;
    markChanged();
    // A null result from myhtml means the text could not be stored and is reported as false.
    return myhtml_node_text_set(_node, text.data(), text.size(), MyENCODING_UTF_8) != nullptr;
}

std::string Node::textContent() const
{
    // Comment text counts as well: an element holding "a<!--b-->c" gives "abc".
    std::string result;
    if (_node == nullptr) return result;
    // Without recursion, through the parent links, ending back at this node.
    for (myhtml_tree_node_t *node = _node; node != nullptr;)
    {
        myhtml_tag_id_t id = myhtml_node_tag_id(node);
        if (id == MyHTML_TAG__TEXT || id == MyHTML_TAG__COMMENT)
        {
            size_t length = 0;
            if (const char *text = myhtml_node_text(node, &length)) result.append(text, length);
        }
        if (myhtml_tree_node_t *child = myhtml_node_child(node))
        {
            node = child;
            continue;
        }
        // Stopping the climb at _node keeps the walk inside this subtree; its own siblings are not
        // read. A childless start node ends the loop straight away.
        while (node != _node && myhtml_node_next(node) == nullptr)
            node = myhtml_node_parent(node);
        node = node == _node ? nullptr : myhtml_node_next(node);
    }
    return result;
}

myhtml_tag_id_t Node::tagId() const
{
    return _node != nullptr ? myhtml_node_tag_id(_node) : myhtml_tag_id_t(MyHTML_TAG__UNDEF);
}

const char *Node::name() const
{
    if (_node == nullptr) return nullptr;
    // A handle made without a tree falls back on the tree the node itself records.
    return myhtml_tag_name_by_id(_tree != nullptr ? _tree : myhtml_node_tree(_node), myhtml_node_tag_id(_node),
                                 nullptr);
}

const char *Node::text(size_t *length) const
{
    // Cleared first, because the path for a null node does not write the length.
    if (length != nullptr) *length = 0;
    return _node != nullptr ? myhtml_node_text(_node, length) : nullptr;
}

bool Node::changed() const
{
    return _node != nullptr && myhtml_node_get_data(_node) != nullptr;
}

void Node::markChanged() const
{
    if (_node != nullptr) myhtml_node_set_data(_node, changedMark);
}

// A null handle counts as virtual but not as ignored, which lets Attribute's assignment cover null
// nodes and implied ones with one test.
bool Node::isVirtual() const
{
    return _node == nullptr || myhtml_node_element_position(_node).length == 0;
}

bool Node::ignored() const
{
    return _node != nullptr && ignoredNode(_node);
}

// The lookup happens once, here; strlen is reached only for a non-null name.
Attribute::Attribute(myhtml_tree_t *tree, myhtml_tree_node_t *node, const char *name)
    : _tree(tree), _node(node),
      _attribute(node != nullptr && name != nullptr ? myhtml_attribute_by_key(node, name, strlen(name)) : nullptr),
      _name(name)
{
}

const char *Attribute::value() const
{
    return _attribute != nullptr ? myhtml_attribute_value(_attribute, nullptr) : nullptr;
}

Attribute &Attribute::operator=(const char *value)
{
    Node node(_tree, _node);
    if (node.isVirtual() || _name == nullptr) return *this;
    // Removing an absent attribute leaves the node unmarked, so its tag is still copied from the
    // source unchanged.
    if (_attribute == nullptr && value == nullptr) return *this;
    // Removed, not deleted: values handed out earlier stay readable until the tree goes.
    if (_attribute != nullptr) myhtml_attribute_remove(_node, _attribute);
    // Makes present() false and value() null after a removal.
    _attribute = nullptr;
    if (value != nullptr)
        _attribute = myhtml_attribute_add(_node, _name, strlen(_name), value, strlen(value), MyENCODING_UTF_8);
    node.markChanged();
    return *this;
}

} // namespace Norvander::MyHTML

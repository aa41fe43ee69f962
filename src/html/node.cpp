/*
 * Converts generic handles to typed ones, walks children and edits attributes of libxml2 nodes.
 * Text and Comment check the node's kind on construction and use its parent link on destruction to
 * decide whether the node is theirs to free.
 */
#include "html/node.h"

#include "html/document.h"
#include "html/element.h"
#include "html/mscomment.h"
#include "html/xmlstring.h"

#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <typeinfo>

namespace Norvander::Html::Dom
{

namespace
{

// Throws before the typed handle exists, so a failed conversion runs no Text or Comment destructor
// and cannot free the node.
XML::xmlNode *ofKind(const Node &node, int type)
{
    if (node.node() == nullptr || node.node()->type != type) throw std::bad_cast();
    return node.node();
}

// The node is null in a moved-from handle, whose new owner now does the freeing.
void freeUnlinked(XML::xmlNode *node) noexcept
{
    if (node != nullptr && node->parent == nullptr) XML::xmlFreeNode(node);
}

} // namespace

Document Node::document() const
{
    return Document(_node != nullptr ? _node->doc : nullptr);
}

Node::operator Text() const
{
    return Text(*this);
}

Node::operator Comment() const
{
    return Comment(*this);
}

Node::operator Element() const
{
    return Element(*this);
}

Node::operator MSComment() const
{
    return MSComment(*this);
}

void Node::traverse(const std::function<bool(Node &)> &callback) const
{
    if (_node == nullptr) return;
    for (XML::xmlNode *child = _node->children; child != nullptr;)
    {
        // Reassigning node in the callback changes which subtree is entered, not the place among
        // the siblings.
        Node node(child);
        if (callback(node)) node.traverse(callback);
        // Read only now: the callback may have added siblings.
        child = child->next;
    }
}

void Node::attribute(const char *name, const char *value)
{
    XML::xmlSetProp(_node, xmlString(name), xmlString(value));
}

void Node::addClass(const char *name)
{
    std::unique_ptr<XML::xmlChar, void (*)(void *)> current(XML::xmlGetProp(_node, xmlString("class")), XML::free);
    std::string value;
    if (current)
    {
        value = reinterpret_cast<const char *>(current.get());
        // strtok_r cuts its input up, so it works on a second copy and value stays whole for
        // appending. With "a b", adding "B" changes nothing and adding "c" writes "a b c".
        std::string words = value;
        char *state = nullptr;
        for (char *word = strtok_r(words.data(), " ", &state); word != nullptr; word = strtok_r(nullptr, " ", &state))
            if (strcasecmp(word, name) == 0) return;
    }
    if (!value.empty()) value += ' ';
    value += name;
    XML::xmlSetProp(_node, xmlString("class"), xmlString(value.c_str()));
}

Text::Text(const Node &node) : Node(ofKind(node, XML_TEXT_NODE)) {}

Text::~Text()
{
    freeUnlinked(_node);
}

Comment::Comment(const Node &node) : Node(ofKind(node, XML_COMMENT_NODE)) {}

Comment::~Comment()
{
    freeUnlinked(_node);
}

} // namespace Norvander::Html::Dom

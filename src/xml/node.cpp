/*
 * Gives read access to a libxml2 tree through light Node wrappers, which accept a null node and
 * then return null or empty results. Names and namespaces point into the tree and last only as
 * long as it does, while attribute values are copies that Attribute frees. Document frees the tree
 * itself unless it is borrowed.
 */
#include "xml/node.h"

#include <memory>
#include <vector>

namespace Norvander::XML
{
namespace
{

const xmlChar *xmlString(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

struct BufferFree
{
    void operator()(xmlBuffer *buffer) const { xmlBufferFree(buffer); }
};
using Buffer = std::unique_ptr<xmlBuffer, BufferFree>;

// Each text node on its own, so what lies between them (CDATA, references, comments) gives nothing. Iterative:
// the tree's depth is the input's, not ours.
void collect(xmlDoc *document, xmlNode *node, std::vector<Buffer> &buffers)
{
    // Each entry is the next node to visit on one level, so the stack grows with nesting, not with
    // the number of siblings.
    std::vector<xmlNode *> pending{node->children};
    while (!pending.empty())
    {
        xmlNode *current = pending.back();
        if (current == nullptr)
        {
            pending.pop_back();
            continue;
        }
        // Advance this level before pushing the children: they are then handled first, which keeps
        // document order. For <a>x<b>y</b>z</a> the texts come out as x, y, z.
        pending.back() = current->next;
        if (current->type == XML_TEXT_NODE)
        {
            Buffer buffer(xmlBufferCreate());
            if (!buffer) throw std::bad_alloc();
            // The dump is serialized XML, so special characters stay escaped: an ampersand in the
            // text comes out as &amp;. Format 0 adds no whitespace.
            xmlNodeDump(buffer.get(), document, current, 2, 0);
            buffers.push_back(std::move(buffer));
        }
        else if (current->type == XML_ELEMENT_NODE)
            pending.push_back(current->children);
    }
}

} // namespace

const char *Node::name() const
{
    return _node != nullptr ? reinterpret_cast<const char *>(_node->name) : nullptr;
}

const char *Node::ns() const
{
    if (_node == nullptr || _node->ns == nullptr) return nullptr;
    return reinterpret_cast<const char *>(_node->ns->href);
}

// A missing attribute and an empty one both give an empty string.
std::string Node::operator[](const char *name) const
{
    if (_node == nullptr || xmlHasProp(_node, xmlString(name)) == nullptr) return {};
    Attribute attribute(*this, name);
    return attribute.value() != nullptr ? std::string(attribute.value()) : std::string();
}

std::string Node::textContent() const
{
    // Only elements have text here; called on a text node itself, this returns an empty string.
    if (_node == nullptr || _node->children == nullptr || _node->type != XML_ELEMENT_NODE) return {};
    std::vector<Buffer> buffers;
    collect(_node->doc, _node, buffers);
    size_t total = 0;
    for (const Buffer &buffer : buffers)
        total += static_cast<size_t>(xmlBufferLength(buffer.get()));
    std::string result;
    result.reserve(total);
    for (const Buffer &buffer : buffers)
        result.append(reinterpret_cast<const char *>(xmlBufferContent(buffer.get())),
                      static_cast<size_t>(xmlBufferLength(buffer.get())));
    return result;
}

// Visits the descendants, not the node itself, parents before children. The callback's result
// decides whether to descend into the node it was given. It must not unlink or free that node,
// whose children and next pointer are read afterwards.
void Node::traverse(const std::function<bool(Node &)> &callback) const
{
    if (_node == nullptr) return;
    for (xmlNode *child = _node->children; child != nullptr; child = child->next)
    {
        Node node(child);
        if (callback(node)) node.traverse(callback);
    }
}

// xmlGetProp allocates the value, or returns null when the attribute is missing; the destructor
// releases it.
Attribute::Attribute(const Node &node, const char *name)
    : _value(node.node() != nullptr ? xmlGetProp(node.node(), xmlString(name)) : nullptr)
{
}

Attribute::~Attribute()
{
    if (_value != nullptr) XML::free(_value);
}

Document::~Document()
{
    if (_document != nullptr && !_borrowed) xmlFreeDoc(_document);
}

} // namespace Norvander::XML

/*
 * Connects fragments parsed by myhtml with the libxml2 tree of a page. copyTo() rebuilds a node
 * and all it can hold below it as libxml2 nodes, while the other methods read or change the myhtml
 * node in place. An invalid node is left alone by the copying and attribute methods.
 */
#include "responsive/hypertext.h"

#include "html/xmlstring.h"

#include <cstring>

namespace Norvander::Responsive::HyperText
{

namespace
{

using Html::Dom::xmlString;

/// A libxml2 copy of a myhtml node and its subtree, unlinked, in `document`; null for nodes it cannot hold.
XML::xmlNode *build(XML::xmlDoc *document, const MyHTML::Node &node)
{
    myhtml_tag_id_t id = node.tagId();
    if (id == MyHTML_TAG__COMMENT || id == MyHTML_TAG__TEXT)
    {
        size_t length = 0;
        const char *text = node.text(&length);
        // myhtml gives text with a length, libxml2 wants it terminated; the string in between
        // supplies the terminator and turns a missing text into an empty one.
        std::string content(text != nullptr ? text : "", text != nullptr ? length : 0);
        return id == MyHTML_TAG__COMMENT ? XML::xmlNewDocComment(document, xmlString(content.c_str()))
                                         : XML::xmlNewDocText(document, xmlString(content.c_str()));
    }
    // Document types and undefined nodes do not occur in fragments parsed in a div.
    if (id <= MyHTML_TAG__DOCTYPE) return nullptr;
    const char *name = node.name();
    if (name == nullptr || *name == '\0') return nullptr;
    XML::xmlNode *element = XML::xmlNewDocNode(document, nullptr, xmlString(name), nullptr);
    if (element == nullptr) return nullptr;
    for (myhtml_tree_attr_t *attribute = myhtml_node_attribute_first(node.node()); attribute != nullptr;
         attribute = myhtml_attribute_next(attribute))
    {
        const char *key = myhtml_attribute_key(attribute, nullptr);
        if (key == nullptr || *key == '\0') continue;
        XML::xmlSetProp(element, xmlString(key), xmlString(myhtml_attribute_value(attribute, nullptr)));
    }
    // Recurses once per nesting level. On success the parent owns the copy, and libxml2 may even
    // have merged a text into its neighbour and freed it, so the copy is not used again. On
    // failure it still belongs to this loop and is freed.
    for (MyHTML::Node child = node.firstChild(); child.valid(); child = child.next())
        if (XML::xmlNode *copy = build(document, child))
            if (XML::xmlAddChild(element, copy) == nullptr) XML::xmlFreeNode(copy);
    return element;
}

} // namespace

void MyHtmlNodeWrapper::copyTo(Html::Dom::Node &parent) const
{
    if (!_node.valid() || parent.node() == nullptr) return;
    // Built in the parent's own document, because libxml2 nodes refer to the document they belong
    // to.
    XML::xmlNode *copy = build(parent.node()->doc, _node);
    if (copy != nullptr && XML::xmlAddChild(parent.node(), copy) == nullptr) XML::xmlFreeNode(copy);
}

std::string MyHtmlNodeWrapper::content() const
{
    myhtml_tag_id_t id = _node.tagId();
    // An element yields an empty string; the text of its children is not gathered.
    if (id != MyHTML_TAG__TEXT && id != MyHTML_TAG__COMMENT) return {};
    size_t length = 0;
    const char *text = _node.text(&length);
    return text != nullptr ? std::string(text, length) : std::string();
}

const char *MyHtmlNodeWrapper::attribute(const char *name) const
{
    if (!_node.valid() || name == nullptr) return nullptr;
    // The attribute object is kept in _attributes and not destroyed on return, so the pointer
    // handed out does not hang on a dead temporary. Each call adds an entry, even for a name asked
    // before.
    return _attributes.emplace_back(_node, name).value();
}

void MyHtmlNodeWrapper::set(const char *name, const char *value) const
{
    if (!_node.valid() || name == nullptr) return;
    MyHTML::Attribute(_node, name) = value;
}

void MyHtmlNodeWrapper::attributes(const AttributeCallback &callback) const
{
    if (!_node.valid()) return;
    for (myhtml_tree_attr_t *attribute = myhtml_node_attribute_first(_node.node()); attribute != nullptr;)
    {
        // Fetched before the callback, which may change or remove the current attribute.
        myhtml_tree_attr_t *next = myhtml_attribute_next(attribute);
        size_t length = 0;
        const char *key = myhtml_attribute_key(attribute, &length);
        if (key != nullptr)
        {
            // Of repeated keys, the value of the first counts, as in attribute(name).
            myhtml_tree_attr_t *first = myhtml_attribute_by_key(_node.node(), key, length);
            // With class="a" class="b" the callback runs twice and gets "a" both times.
            callback(key, first != nullptr ? myhtml_attribute_value(first, nullptr) : nullptr);
        }
        attribute = next;
    }
}

} // namespace Norvander::Responsive::HyperText

#include "html/element.h"

#include "html/inlinecss.h"
#include "html/xmlstring.h"

#include <typeinfo>

namespace Norvander::Html::Dom
{

Element::Element(const Node &node) : Node(node.node())
{
    if (_node == nullptr || _node->type != XML_ELEMENT_NODE) throw std::bad_cast();
}

Element::Element(const Element &other) : Node(other._node)
{
    // The copies count their shares of the node through the one editor.
    if (_node != nullptr) _css = other.shared();
}

Element::Element(Element &&other) noexcept : Node(other._node), _css(std::move(other._css))
{
    other._node = nullptr;
}

Element &Element::operator=(const Element &other)
{
    if (this == &other) return *this;
    std::shared_ptr<InlineCss> css = other._node != nullptr ? other.shared() : nullptr;
    XML::xmlNode *node = other._node;
    release(node != _node);
    _node = node;
    _css = std::move(css);
    return *this;
}

Element &Element::operator=(Element &&other) noexcept
{
    if (this == &other) return *this;
    release(other._node != _node);
    _node = other._node;
    _css = std::move(other._css);
    other._node = nullptr;
    return *this;
}

Element::~Element()
{
    release(true);
}

void Element::release(bool mayFree) noexcept
{
    bool last = !_css || _css.use_count() == 1;
    // The last reference to the editor writes the style back, before the node can go.
    _css.reset();
    if (last && mayFree && _node != nullptr && _node->parent == nullptr) XML::xmlFreeNode(_node);
    _node = nullptr;
}

const std::shared_ptr<InlineCss> &Element::shared() const
{
    if (!_css) _css = std::make_shared<InlineCss>(_node);
    return _css;
}

Element Element::append(const char *name, const char *text)
{
    XML::xmlNode *child = XML::xmlNewDocNode(_node->doc, nullptr, xmlString(name), nullptr);
    // Owned by the handle until it is linked, so nothing leaks when a call below throws.
    Element result(child, true);
    if (text != nullptr) XML::xmlAddChild(child, XML::xmlNewDocText(_node->doc, xmlString(text)));
    XML::xmlAddChild(_node, child);
    return result;
}

void Element::css(std::string name, std::string value)
{
    shared()->set(std::move(name), std::move(value));
}

const std::string &Element::css(const std::string &name)
{
    return shared()->get(name);
}

} // namespace Norvander::Html::Dom

/*
 * Reads and sets one attribute of a libxml2 element, keeping a value string that libxml2 allocated
 * and the handle frees.
 */
#include "html/attribute.h"

#include "html/node.h"
#include "html/xmlstring.h"

namespace Norvander::Html::Dom
{

// Relies on the members' declaration order: _node is set before the lookup, and _attribute before
// it decides whether to fetch a value.
Attribute::Attribute(const Node &element, const char *name)
    : _node(element.node()), _attribute(XML::xmlHasProp(_node, xmlString(name))), _name(name),
      _value(_attribute != nullptr ? XML::xmlGetProp(_node, xmlString(name)) : nullptr)
{
}

Attribute::~Attribute()
{
    if (_value != nullptr) XML::free(_value);
}

Attribute &Attribute::operator=(const char *value)
{
    if (_value != nullptr) XML::free(_value);
    _value = nullptr;
    _attribute = XML::xmlSetProp(_node, xmlString(_name), xmlString(value));
    // Read back from the tree; after a failed set, both pointers stay null.
    if (_attribute != nullptr) _value = XML::xmlGetProp(_node, xmlString(_name));
    return *this;
}

} // namespace Norvander::Html::Dom

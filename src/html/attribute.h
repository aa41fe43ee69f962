#pragma once
#include "dynamic/xml.h"

#include <string>

namespace Norvander::Html::Dom
{

class Node;

/// One attribute of an element with a copy of its value, taken when the handle is made or assigned.
class Attribute
{
public:
    /// `name` is not copied and must outlive the handle.
    Attribute(const Node &element, const char *name);
    Attribute(const Attribute &) = delete;
    Attribute &operator=(const Attribute &) = delete;
    virtual ~Attribute();

    /// Sets the attribute (an empty text leaves it present and empty).
    Attribute &operator=(const char *value);
    Attribute &operator=(const std::string &value) { return *this = value.c_str(); }

    bool present() const { return _attribute != nullptr; }
    /// The value, or null when the attribute is absent.
    const char *value() const { return reinterpret_cast<const char *>(_value); }

private:
    XML::xmlNode *_node;
    XML::xmlAttr *_attribute;
    const char *_name;
    XML::xmlChar *_value;
};

} // namespace Norvander::Html::Dom

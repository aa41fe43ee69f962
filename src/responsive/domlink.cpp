#include "responsive/domlink.h"

#include <cstring>
#include <string>

namespace Norvander::Responsive
{

void DomLink::attribute(const char *name, const char *value)
{
    _node.attribute(name, value);
    _changed = true;
}

void DomLink::removeAttribute(const char *name)
{
    _node.removeAttribute(name);
    _changed = true;
}

void DomImage::attribute(const char *name, const char *value)
{
    _node.attribute(name, value);
    _changed = true;
}

bool WrappedLinkModifier::operator()(HyperText::NodeWrapper &node)
{
    const char *name = node.name();
    if (name == nullptr || strcmp(name, "a") != 0) return true;
    DomLink impl(node);
    std::string label = node.content();
    Link link(&impl, label.c_str());
    if (link) _modifier->replaceLink(link);
    if (impl.changed()) ++_changed;
    return true;
}

} // namespace Norvander::Responsive

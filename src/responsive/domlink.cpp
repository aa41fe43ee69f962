/*
 * Carries a link modifier's changes into an HTML tree. For each "a" element a DomLink on the stack
 * passes writes to the node and notes them, and WrappedLinkModifier adds the changed ones to one
 * running total. rewriteLinks walks the tree itself first, then the HTML held in its conditional
 * comments.
 */
#include "responsive/domlink.h"

#include <cstring>
#include <string>

namespace Norvander::Responsive
{

void DomLink::attribute(const char *name, const char *value)
{
    _node.attribute(name, value);
    // Marks any write, even one that sets the value already there.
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

size_t rewriteLinks(HyperText::DocumentWrapper &tree, LinkModifier &modifier,
                    const std::function<std::shared_ptr<HyperText::DocumentWrapper>(const std::string &)> &wrap)
{
    WrappedLinkModifier links(modifier);
    // The lambda refers to links, so both walks add to the same count instead of to a copy.
    tree.traverse([&links](HyperText::NodeWrapper &node) { return links(node); });
    // Links inside conditional comments (the ones only Outlook shows) are rewritten too.
    tree.traverse(
        [&](HyperText::NodeWrapper &node)
        {
            std::string text;
            if (!node.msContent(text)) return true;
            auto inner = wrap(text);
            if (!inner) return true;
            size_t before = links.changed();
            inner->traverse([&links](HyperText::NodeWrapper &child) { return links(child); });
            // Written back only if this comment raised the total: from 3 to 5 replaces its HTML,
            // while 3 to 3 leaves its text untouched.
            if (links.changed() != before) node.replaceMSContent(inner->html());
            return true;
        });
    return links.changed();
}

} // namespace Norvander::Responsive

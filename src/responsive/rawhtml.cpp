#include "responsive/rawhtml.h"

#include "responsive/domlink.h"
#include "responsive/modifier.h"

#include <cstring>

namespace Norvander::Responsive
{

RawHtml::Tree RawHtml::wrap(uint64_t version, const std::string &text)
{
    try
    {
        if (version <= 23) return std::make_shared<HyperText::DomDocumentWrapper>(text);
        if (version == 24) return std::make_shared<HyperText::MyHtmlFragmentWrapper>(text);
        return std::make_shared<HyperText::MyHtmlDocumentWrapper>(text);
    }
    catch (...)
    {
        return {};
    }
}

std::shared_ptr<const RawHtml> RawHtml::modify(Modifier &modifier) const
{
    std::shared_ptr<const RawHtml> result;
    if (modifier.isImageModifier())
    {
        auto &images = dynamic_cast<ImageModifier &>(modifier);
        Tree copy = clone();
        bool changed = false;
        copy->traverse(
            [&](HyperText::NodeWrapper &node)
            {
                const char *name = node.name();
                if (name == nullptr || strcmp(name, "img") != 0) return true;
                DomImage impl(node);
                Image image(&impl);
                images.replaceImage(image);
                changed = changed || impl.changed();
                return false;
            });
        if (changed) result = std::make_shared<const RawHtml>(_version, std::move(copy));
    }
    if (modifier.isLinkModifier())
    {
        const RawHtml &source = result ? *result : *this;
        if (auto changed = source.modifyLink(dynamic_cast<LinkModifier &>(modifier))) result = std::move(changed);
    }
    return result;
}

std::shared_ptr<const RawHtml> RawHtml::modifyLink(LinkModifier &modifier) const
{
    Tree copy = clone();
    WrappedLinkModifier links(modifier);
    copy->traverse([&links](HyperText::NodeWrapper &node) { return links(node); });
    // Links inside conditional comments (the ones only Outlook shows) are rewritten too.
    copy->traverse(
        [&](HyperText::NodeWrapper &node)
        {
            if (!node.isComment()) return true;
            std::string text = node.content();
            size_t end = text.find(node.endifMarker);
            if (end == std::string::npos || text.find(node.conditionMarker) == std::string::npos) return true;
            // The condition is taken before the first end marker only, so text after it is never repeated.
            size_t condition = text.rfind(node.conditionMarker, end);
            size_t start = condition == std::string::npos ? 0 : condition + node.conditionMarker.size();
            if (start > end) start = end;
            Tree inner = wrap(text.substr(start, end - start));
            if (!inner) return true;
            inner->traverse([&links](HyperText::NodeWrapper &child) { return links(child); });
            node.content(text.substr(0, start) + inner->html() + text.substr(end));
            return true;
        });
    if (links.changed() == 0) return {};
    return std::make_shared<const RawHtml>(_version, std::move(copy));
}

} // namespace Norvander::Responsive


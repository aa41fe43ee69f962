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
    if (rewriteLinks(*copy, modifier, [this](const std::string &text) { return wrap(text); }) == 0) return {};
    return std::make_shared<const RawHtml>(_version, std::move(copy));
}

} // namespace Norvander::Responsive

#include "responsive/linkblock.h"

#include "html/element.h"
#include "responsive/nonempty.h"

namespace Norvander::Responsive
{

LinkBlock::ReadOnly::ReadOnly(const Version &version, const JSON::Value &json)
    : json(json), label(version, json.get("label")), properties(json.get("css"), json.get("attributes")),
      settings(version, json.get("rewrite").get("links")), font(&version, json.get("font"))
{
}

LinkBlock::LinkBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : IndependentBlock(context, json), _block(std::make_shared<const ReadOnly>(version(), json)),
      _link(std::make_shared<const LinkContainer>(version(), json.get("link"), nullptr))
{
}

LinkBlock::LinkBlock(const LinkBlock &other, const Tessarin::Data *data, std::shared_ptr<const LinkContainer> container)
    : IndependentBlock(other, data), _block(other._block), _link(std::move(container))
{
}

JSON::Value LinkBlock::json() const
{
    NonEmpty json(_block->json.clone(true));
    json.set("label", _block->label.process(data(), ignoresErrors()));
    json.set("link", _link->json());
    return json.value();
}

Element::Pointer LinkBlock::modifyLink(LinkModifier &modifier) const
{
    auto changed = rewritten(_link, _block->label.process(data(), true), modifier, &_block->settings);
    if (!changed) return {};
    return std::make_shared<LinkBlock>(*this, data(), std::move(changed));
}

Element::Pointer LinkBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<LinkBlock>(*this, data, std::make_shared<const LinkContainer>(*_link, data));
}

bool LinkBlock::compile(bool quiet) const
{
    bool result = _block->label.compile(quiet);
    if (result)
    {
        for (const auto &setting : _block->settings.settings())
            for (const auto &[name, param] : setting.params())
                if (!param.compiled()) result = param.compile(quiet) && result;
    }
    result = _link->link().templ().compile(quiet) && result;
    return _link->titleTemplate().compile(quiet) && result;
}

void LinkBlock::generate(Html::Dom::Element &cell) const
{
    std::string align = memberText(_block->json.get("align")).value_or("left");
    cell.attribute("align", align.c_str());
    cell.css("text-align", align);
    Html::Dom::Element anchor = cell.append("a", _block->label.process(data(), ignoresErrors()).c_str());
    _link->readOnly().css(anchor);
    _link->attributes(anchor);
    _block->font.css(anchor);
    _block->properties.attributes(anchor);
    _block->properties.css(anchor);
}

} // namespace Norvander::Responsive

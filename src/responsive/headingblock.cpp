#include "responsive/headingblock.h"

#include "html/element.h"
#include "responsive/nonempty.h"

#include <algorithm>

namespace Norvander::Responsive
{

HeadingBlock::ReadOnly::ReadOnly(const Version &version, const JSON::Value &json)
    : json(json), content(version, json.get("content")), font(&version, json.get("font"))
{
}

int64_t HeadingBlock::ReadOnly::size() const
{
    return std::clamp<int64_t>(memberNumber(json, "size", 1), 1, 6);
}

HeadingBlock::HeadingBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : IndependentBlock(context, json), _heading(std::make_shared<const ReadOnly>(version(), json)),
      _link(std::make_shared<const LinkContainer>(version(), json.get("link"), nullptr))
{
}

HeadingBlock::HeadingBlock(const HeadingBlock &other, const Tessarin::Data *data,
                           std::shared_ptr<const LinkContainer> container)
    : IndependentBlock(other, data), _heading(other._heading), _link(std::move(container))
{
}

JSON::Value HeadingBlock::json() const
{
    NonEmpty json(_heading->json.clone(true));
    json.set("content", _heading->content.process(data(), ignoresErrors()));
    json.set("link", _link->json());
    json.value().set("size", JSON::Value(_heading->size()));
    if (auto align = _heading->align()) json.set("align", *align);
    json.set("font", _heading->font.json());
    return json.value();
}

Element::Pointer HeadingBlock::modifyLink(LinkModifier &modifier) const
{
    auto changed = rewritten(_link, _heading->content.process(data(), true), modifier);
    if (!changed) return {};
    return std::make_shared<HeadingBlock>(*this, data(), std::move(changed));
}

Element::Pointer HeadingBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<HeadingBlock>(*this, data, std::make_shared<const LinkContainer>(*_link, data));
}

bool HeadingBlock::compile(bool quiet) const
{
    bool content = _heading->content.compile(quiet);
    bool url = _link->link().templ().compile(quiet);
    bool title = _link->titleTemplate().compile(quiet);
    return content && url && title;
}

void HeadingBlock::generate(Html::Dom::Element &cell) const
{
    if (auto align = _heading->align())
    {
        cell.attribute("align", align->c_str());
        cell.css("text-align", *align);
    }
    Html::Dom::Element parent = cell;
    std::string url = _link->url();
    if (!url.empty())
    {
        parent = cell.append("a");
        _link->readOnly().css(parent);
        _link->attributes(parent);
    }
    std::string name = "h" + std::to_string(_heading->size());
    Html::Dom::Element heading =
        parent.append(name.c_str(), _heading->content.process(data(), ignoresErrors()).c_str());
    _heading->font.css(heading);
}

} // namespace Norvander::Responsive

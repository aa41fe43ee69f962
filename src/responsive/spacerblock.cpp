/*
 * Renders a vertical gap as a table with a single cell, whose settings are read from JSON once and
 * then shared by the copies that personalize() makes.
 */
#include "responsive/spacerblock.h"

#include "html/element.h"

#include <string>

namespace Norvander::Responsive
{

SpacerBlock::ReadOnly::ReadOnly(const JSON::Value &json)
    : height(static_cast<int32_t>(memberNumber(json, "height", 50))),
      properties(json.get("css"), json.get("attributes"))
{
}

SpacerBlock::SpacerBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : IndependentBlock(context, json), _spacer(std::make_shared<const ReadOnly>(json))
{
}

SpacerBlock::SpacerBlock(const SpacerBlock &other, const Tessarin::Data *data)
    : IndependentBlock(other, data), _spacer(other._spacer)
{
}

Element::Pointer SpacerBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<SpacerBlock>(*this, data);
}

void SpacerBlock::generate(Html::Dom::Element &cell) const
{
    Html::Dom::Element table = cell.append("table");
    table.addClass("spacer");
    Html::Dom::Element space = table.append("tr").append("td", " ");
    // With font size and line height at zero, the blank inside the cell takes up no height of its
    // own, so the gap comes from the height attribute.
    space.css("font-size", "0");
    space.css("line-height", "0");
    space.attribute("height", std::to_string(_spacer->height).c_str());
    _spacer->properties.attributes(space);
    _spacer->properties.css(space);
}

} // namespace Norvander::Responsive

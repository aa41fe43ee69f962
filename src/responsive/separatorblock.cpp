/*
 * Writes a separator as a one-cell table whose top border is the visible line. The JSON is read
 * once into a part that personalized copies share, while colour, style and height are taken from
 * it when `generate` runs, with defaults for what is missing.
 */
#include "responsive/separatorblock.h"

#include "dynamic/xml.h"
#include "html/element.h"
#include "html/xmlstring.h"

#include <string>

namespace Norvander::Responsive
{

SeparatorBlock::ReadOnly::ReadOnly(const JSON::Value &json)
    : json(json), properties(json.get("css"), json.get("attributes"))
{
}

SeparatorBlock::SeparatorBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : IndependentBlock(context, json), _separator(std::make_shared<const ReadOnly>(json))
{
}

SeparatorBlock::SeparatorBlock(const SeparatorBlock &other, const Tessarin::Data *data)
    : IndependentBlock(other, data), _separator(other._separator)
{
}

Element::Pointer SeparatorBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<SeparatorBlock>(*this, data);
}

void SeparatorBlock::generate(Html::Dom::Element &cell) const
{
    std::string w = std::to_string(contentWidth(*this));
    const JSON::Value &json = _separator->json;

    Html::Dom::Element table = cell.append("table");
    table.css("margin", "0 auto");
    table.addClass("fluid-separator");
    table.attribute("width", w.c_str());
    Html::Dom::Element line = table.append("tr").append("td");
    XML::xmlNode *node = line.node();
    // An entity reference node, because the ampersand in a plain text node would be escaped on
    // output and the cell would show the entity's letters.
    XML::xmlAddChild(node, XML::xmlNewReference(node->doc, Html::Dom::xmlString("&nbsp;")));
    line.addClass("separator");
    line.css("width", w + "px!important");
    line.css("border-top-color", memberText(json.get("color")).value_or("#cccccc"));
    line.css("border-top-style", memberText(json.get("style")).value_or("solid"));
    // Without a "height" the border is "4px"; a "height" of 2 gives "2px".
    line.css("border-top-width", std::to_string(memberNumber(json, "height", 4)) + "px");
    _separator->properties.css(line);
    _separator->properties.attributes(line);
}

} // namespace Norvander::Responsive

/*
 * Renders a button block in the layout that its document version asks for. The parsed settings are
 * shared by all copies, while the link container is replaced when a block is personalised or its
 * link is modified. Up to version 20 the button writes its own row and container styling; from 21
 * it uses the standard block frame. Both paths end in the same generate step, which writes a table
 * with one button cell and puts an anchor in it only if the link is valid.
 */
#include "responsive/buttonblock.h"

#include "html/element.h"
#include "responsive/nonempty.h"

#include <cstring>

namespace Norvander::Responsive
{

namespace
{

/// The block's own copy, whose font always has a colour.
JSON::Value withFontColor(const JSON::Value &json)
{
    // The default colour is set on a clone, so the JSON the caller passed in is left as it was.
    JSON::Value copy = json.clone(true);
    JSON::Value font = copy.get("font");
    // A missing font is not added here, so it does not turn up in the block's JSON; fontOf
    // supplies the white one for rendering.
    if (font.type() == fjson_type_object && font.get("color").type() == fjson_type_null)
        font.set("color", JSON::Value("#ffffff"));
    return copy;
}

/// The font object: the block's own, or one holding only the default colour.
JSON::Value fontOf(const JSON::Value &json)
{
    JSON::Value font = json.get("font");
    if (font.type() == fjson_type_object) return font;
    JSON::Value white(fjson_type_object);
    white.set("color", JSON::Value("#ffffff"));
    return white;
}

} // namespace

ButtonBlock::ButtonSize::ButtonSize(const JSON::Value &json) : Paddings(json)
{
    // A number or an object sets the paddings through the base class. Anything else, such as the
    // word "large" or no size at all, gives 10 px above and below.
    if (json.type() != fjson_type_int && json.type() != fjson_type_object) top = bottom = 10;
}

// The font is built from the member copy, which already has the default colour, so that member
// must be declared before the font; members are initialised in declaration order.
ButtonBlock::ReadOnly::ReadOnly(const Version &version, const JSON::Value &json)
    : json(withFontColor(json)), version(version), label(version, json.get("label")),
      settings(version, json.get("rewrite").get("links")), buttonSize(json.get("size")),
      properties(json.get("css"), json.get("attributes")), font(version, fontOf(this->json))
{
}

std::string ButtonBlock::ReadOnly::size() const
{
    return memberText(json.get("size")).value_or("small");
}

std::string ButtonBlock::ReadOnly::color() const
{
    std::string color = memberText(json.get("color")).value_or("#2ba6cb");
    // Colour names are translated up to version 15 only: there "red" becomes "#c60f13", while
    // version 16 passes "red" on unchanged. A name outside the table passes through in either
    // case.
    if (version.number() > 15) return color;
    static const std::pair<const char *, const char *> names[] = {
        {"blue", "#2ba6cb"}, {"red", "#c60f13"}, {"gray", "#e9e9e9"}, {"grey", "#e9e9e9"}, {"green", "#5da423"}};
    for (const auto &[name, value] : names)
        if (color == name) return value;
    return color;
}

ButtonBlock::ButtonBlock(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : Block(context, json), _button(std::make_shared<const ReadOnly>(version(), json)),
      _link(std::make_shared<const LinkContainer>(version(), json.get("link"), nullptr))
{
}

// Takes the finished link container, so personalising and link modification can share this
// constructor; label, font and sizes stay shared with the other block.
ButtonBlock::ButtonBlock(const ButtonBlock &other, const Tessarin::Data *data,
                         std::shared_ptr<const LinkContainer> container)
    : Block(other, data), _button(other._button), _link(std::move(container))
{
}

JSON::Value ButtonBlock::json() const
{
    NonEmpty json(_button->json.clone(true));
    json.set("label", _button->label.process(data(), true));
    json.set("link", _link->json());
    return json.value();
}

Element::Pointer ButtonBlock::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<ButtonBlock>(*this, data, std::make_shared<const LinkContainer>(*_link, data));
}

Element::Pointer ButtonBlock::modifyLink(LinkModifier &modifier) const
{
    // The modifier is given the label as this recipient sees it, with template errors tolerated.
    // If no new container comes back, the empty pointer tells the caller that there is no new
    // block.
    auto changed = rewritten(_link, _button->label.process(data(), true), modifier);
    if (!changed) return {};
    return std::make_shared<ButtonBlock>(*this, data(), std::move(changed));
}

std::shared_ptr<const Generator> ButtonBlock::prepare(Resources *, unsigned flags) const
{
    return std::make_shared<const ButtonGenerator>(this, flags);
}

bool ButtonBlock::compile(bool quiet) const
{
    // Each result is stored before they are combined, so in quiet mode one bad template does not
    // stop the others from being compiled.
    bool label = _button->label.compile(quiet);
    bool url = _link->link().templ().compile(quiet);
    bool title = _link->titleTemplate().compile(quiet);
    return label && url && title;
}

void ButtonBlock::ButtonGenerator::row(Html::Dom::Element &table) const
{
    if (button().version().number() > 20)
    {
        BlockGenerator::row(table);
        return;
    }
    Html::Dom::Element wrapper = table.append("tr").append("td");
    wrapper.addClass("wrapper last");
    Html::Dom::Element inner = wrapper.append("table");
    inner.addClass("twelve columns");
    visibility(inner);
    Html::Dom::Element innerRow = inner.append("tr");
    Html::Dom::Element content = innerRow.append("td");
    // Margins and paddings both come off this width, unlike in the standard row. A width of 580
    // with margins of 10 and paddings of 20 gives 520 here and 560 there.
    content.attribute("width", std::to_string(contentWidth(block())).c_str());
    container(content);
    appendComment(innerRow, "[if !mso]><!-- ");
    innerRow.append("td").addClass("expander");
    appendComment(innerRow, "<![endif]");
    generate(content);
}

void ButtonBlock::ButtonGenerator::container(Html::Dom::Element &cell) const
{
    if (button().version().number() > 20)
    {
        BlockGenerator::container(cell);
        return;
    }
    block().readOnly()->background.css(cell);
    const Block::ReadOnly &frame = block().blockReadOnly();
    // This layout has no outer cell for the margin, so the margin is written as padding of the
    // content cell. The block's own padding is not written here; versions 19 and 20 put it on the
    // button cell.
    frame.margin.css(cell);
    frame.container.css(cell);
    frame.container.attributes(cell);
}

Html::Dom::Element ButtonBlock::ButtonGenerator::buttonCell(Html::Dom::Element &table, const std::string &label,
                                                            bool linked) const
{
    const ReadOnly &readOnly = button().buttonReadOnly();
    Html::Dom::Element cell = table.append("tr").append("td");
    // With a link, the label, font and custom attributes belong to the anchor, so the cell takes
    // only the css. Without one, the cell holds the label and all the styling itself.
    if (linked)
    {
        readOnly.properties.css(cell);
        return cell;
    }
    appendText(cell, label);
    readOnly.font.css(cell);
    readOnly.properties.attributes(cell);
    readOnly.properties.css(cell);
    return cell;
}

void ButtonBlock::ButtonGenerator::anchor(Html::Dom::Element &cell, const std::string &label) const
{
    const LinkContainer &link = button().link();
    Html::Dom::Element anchor = cell.append("a", label.c_str());
    link.readOnly().css(anchor);
    link.attributes(anchor);
    button().buttonReadOnly().font.css(anchor);
    button().buttonReadOnly().properties.attributes(anchor);
}

void ButtonBlock::ButtonGenerator::generate(Html::Dom::Element &cell) const
{
    const ReadOnly &readOnly = button().buttonReadOnly();
    uint64_t version = button().version().number();
    std::string label = readOnly.label.process(button().data(), flags() & Flags::ignoreErrors);
    // The link is judged with its own data, so the same button can be an anchor for one recipient
    // and plain text for another.
    bool linked = button().link().link().valid(button().link().data());
    std::optional<std::string> corners = readOnly.corners();
    std::string color = readOnly.color();

    // The container step has already written the margin as this cell's padding. These two versions
    // set all four sides to empty and give the button cell the block's padding instead.
    if (version == 19 || version == 20)
        for (const char *side : {"padding-top", "padding-bottom", "padding-left", "padding-right"})
            cell.css(side, "");
    Html::Dom::Element table = cell.append("table");
    visibility(table);
    if (corners) table.addClass(corners->c_str());
    if (version > 20) table.addClass("button");
    Html::Dom::Element buttonCell = this->buttonCell(table, label, linked);
    if (version > 20)
    {
        readOnly.buttonSize.css(buttonCell);
        buttonCell.attribute("align", "center");
        // The colour is written both as css and as the old attribute, for mail clients that honour
        // just one of them.
        buttonCell.css("background", color);
        buttonCell.attribute("bgcolor", color.c_str());
    }
    else
    {
        if (version <= 18)
        {
            std::string size = readOnly.size();
            // The size "small" gives the class "small-button", but "button" stays as it is instead
            // of becoming "button-button". The joined string is a temporary that lives until the
            // call returns, so its pointer is valid for the call.
            table.addClass(size == "button" ? "button" : (size + "-button").c_str());
        }
        else
        {
            table.addClass("button");
            block().blockReadOnly().padding.css(buttonCell);
        }
        buttonCell.css("background", color);
    }
    if (linked) anchor(buttonCell, label);
}

} // namespace Norvander::Responsive

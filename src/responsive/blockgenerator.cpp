/*
 * Writes blocks as nested tables that carry margin, padding, background and device class around
 * their content. The base generator lays out the frame and calls hooks that are empty by default;
 * the block generator fills them from its block's read-only settings and builds the full row. In
 * both frames the content hook runs last, once the cell it writes into has been styled.
 * Independent blocks route that hook back to themselves through a generator they keep after the
 * first prepare.
 */
#include "responsive/blockgenerator.h"

#include "html/element.h"
#include "html/xmlstring.h"

#include <string>

namespace Norvander::Responsive
{

void appendComment(Html::Dom::Element &parent, const char *text)
{
    XML::xmlNode *node = parent.node();
    XML::xmlAddChild(node, XML::xmlNewDocComment(node->doc, Html::Dom::xmlString(text)));
}

int64_t contentWidth(const Block &block)
{
    const Block::ReadOnly &frame = block.blockReadOnly();
    // Each operand is widened to signed 64 bits before subtracting, so the result can go below
    // zero instead of wrapping. A width of 580 with margins of 10 and paddings of 20 on each side
    // gives 520; a width of 100 with 40 and 20 gives -20.
    return int64_t(block.context().width()) - int64_t(frame.margin.left) - int64_t(frame.margin.right) -
           int64_t(frame.padding.left) - int64_t(frame.padding.right);
}

void appendText(Html::Dom::Element &parent, const std::string &text)
{
    XML::xmlNode *node = parent.node();
    // libxml2 merges a text node into a last child that is also text and frees the new node, so
    // the node passed here must not be used afterwards.
    XML::xmlAddChild(node, XML::xmlNewDocText(node->doc, Html::Dom::xmlString(text.c_str())));
}

void Generator::prepare(MIME &) const {}

void Generator::outerrow(Html::Dom::Element &parent) const
{
    Html::Dom::Element table = parent.append("table");
    table.addClass("row");
    visibility(table);
    row(table);
}

void Generator::row(Html::Dom::Element &) const {}

void Generator::cell(Html::Dom::Element &parent, size_t width) const
{
    Html::Dom::Element table = parent.append("table");
    table.attribute("width", "100%");
    Html::Dom::Element outer = table.append("tr").append("td");
    // The margin goes on an outer cell and the container styling on a cell inside it, so a
    // background colour does not spread into the margin.
    margin(outer);
    Html::Dom::Element inner = outer.append("table");
    inner.attribute("width", "100%");
    Html::Dom::Element content = inner.append("tr").append("td");
    content.attribute("width", std::to_string(width).c_str());
    container(content);
    visibility(content);
    generate(content);
}

void Generator::container(Html::Dom::Element &) const {}

void Generator::margin(Html::Dom::Element &) const {}

void Generator::generate(Html::Dom::Element &) const {}

bool Generator::enabled(unsigned) const
{
    return true;
}

void Generator::visibility(Html::Dom::Element &) const {}

void Paddings::css(Html::Dom::Element &element) const
{
    element.css("padding-left", std::to_string(left) + "px");
    element.css("padding-right", std::to_string(right) + "px");
    element.css("padding-top", std::to_string(top) + "px");
    element.css("padding-bottom", std::to_string(bottom) + "px");
}

void BlockGenerator::row(Html::Dom::Element &table) const
{
    if (_flags & Flags::typeMarkers) table.attribute("data-type", _block->type());
    Html::Dom::Element outer = table.append("tr").append("td");
    margin(outer);
    outer.attribute("width", "100%");
    Html::Dom::Element wrapper = outer.append("table").append("tr").append("td");
    wrapper.addClass("wrapper last");
    Html::Dom::Element inner = wrapper.append("table");
    inner.addClass("twelve columns");
    visibility(inner);
    // Margins wider than the context leave no room; such documents get a zero width rather than a wrapped one.
    const Paddings &margins = _block->blockReadOnly().margin;
    // Only the margins come off here, because the padding lies inside the content cell. With a
    // width of 580, margins of 10 and paddings of 20 this gives 560, where contentWidth gives 520.
    int64_t room = int64_t(_block->context().width()) - int64_t(margins.left) - int64_t(margins.right);
    std::string width = std::to_string(room > 0 ? room : 0);
    inner.css("width", width + "px");
    inner.attribute("width", width.c_str());
    Html::Dom::Element innerRow = inner.append("tr");
    Html::Dom::Element content = innerRow.append("td");
    content.attribute("width", width.c_str());
    container(content);
    // Outlook reads conditional comments, so it never sees the expander cell.
    appendComment(innerRow, "[if !mso]><!-- ");
    // The comments before and after this cell are two halves of one condition, so all three must
    // stay siblings in this order.
    innerRow.append("td").addClass("expander");
    appendComment(innerRow, "<![endif]");
    // The content cell was appended before the expander, so filling it now does not change the
    // order of the cells.
    generate(content);
}

void BlockGenerator::container(Html::Dom::Element &cell) const
{
    if (auto color = _block->readOnly()->background.color()) cell.css("background-color", std::move(*color));
    const Block::ReadOnly &readOnly = _block->blockReadOnly();
    // The container css and attributes come after the background and padding, so the document's
    // own settings are applied on top of them.
    readOnly.padding.css(cell);
    readOnly.container.css(cell);
    readOnly.container.attributes(cell);
}

void BlockGenerator::margin(Html::Dom::Element &cell) const
{
    _block->blockReadOnly().margin.css(cell);
}

bool BlockGenerator::enabled(unsigned flags) const
{
    const Visibility &visibility = _block->visibility();
    bool web = flags & Flags::webVersion;
    if (visibility.client() == Visibility::MailOnly && web) return false;
    if (visibility.client() == Visibility::WebOnly && !web) return false;
    return visibility.conditions().match(_block->data());
}

void BlockGenerator::visibility(Html::Dom::Element &element) const
{
    if (const char *name = _block->visibility().classname(_block->context())) element.addClass(name);
}

void IndependentBlock::IndependentGenerator::generate(Html::Dom::Element &cell) const
{
    // The cast holds because the constructor accepts nothing but an IndependentBlock.
    static_cast<const IndependentBlock &>(block()).generate(cell);
}

std::shared_ptr<const Generator> IndependentBlock::prepare(Resources *, unsigned flags) const
{
    // The block owns the generator and the generator points back with a plain pointer, so the two
    // form no ownership cycle.
    if (!_generator) _generator = std::make_shared<const IndependentGenerator>(this, flags);
    return _generator;
}

} // namespace Norvander::Responsive

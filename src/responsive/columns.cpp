/*
 * Lays blocks out side by side in columns, or groups them without a layout of their own.
 * Construction reads the JSON into columns that serve as the context of their blocks;
 * personalizing and modifying build a new element from changed block lists and share the columns'
 * settings. For output, prepare() builds a tree of generators that mirrors the blocks, the MIME
 * pass walks that tree, and the row and cell calls write the HTML. The generators of a columns
 * element hold plain pointers to it and its columns, so the element has to outlive them.
 */
#include "responsive/columns.h"

#include "html/element.h"
#include "responsive/blockgenerator.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace Norvander::Responsive
{

namespace
{

// Sizes 1 to 11 index the table at size - 1; any other size, 0 included, takes the full twelve.
const char *sizeClass(uint8_t size)
{
    static const char *const names[] = {"one column",   "two columns", "three columns", "four columns",
                                        "five columns", "six columns", "seven columns", "eight columns",
                                        "nine columns", "ten columns", "eleven columns"};
    return size >= 1 && size <= 11 ? names[size - 1] : "twelve columns";
}

/// The generators of the blocks that have one, in order; errors of `prepare` pass out.
void generatorsOf(const Elements &elements, Resources *resources, unsigned flags, Generators &generators)
{
    generators.reserve(elements.size());
    for (const auto &element : elements)
        if (auto generator = element->prepare(resources, flags)) generators.append(std::move(generator));
}

// Does not ask enabled(): the MIME goes to every generator in order, while the HTML calls further
// down skip the blocks that take no part.
void passOn(const Generators &generators, MIME &mime)
{
    for (const auto &generator : generators.list())
        generator->prepare(mime);
}

} // namespace

JSON::Value Column::json() const
{
    // The settings are shared with the columns made by personalize() and modify(), so the blocks
    // are written into a deep copy. With an empty list, the "blocks" of the source JSON stay as
    // they are.
    JSON::Value json = _readOnly->json.clone(true);
    if (!_elements.empty()) json.set("blocks", _elements.json());
    return json;
}

void Column::ColumnGenerator::prepare(MIME &mime) const
{
    passOn(generators, mime);
}

void Column::ColumnGenerator::generate(Html::Dom::Element &cell) const
{
    const ReadOnly &readOnly = *_column->readOnly();
    Html::Dom::Element table = cell.append("table");
    table.addClass(sizeClass(readOnly.size));
    readOnly.background.css(table);
    Html::Dom::Element row = table.append("tr");
    Html::Dom::Element content = row.append("td");
    content.attribute("width", std::to_string(readOnly.width_).c_str());
    // A column narrower than its gutter gives its blocks no room rather than a wrapped width.
    size_t width = readOnly.width_ > 0 ? size_t(readOnly.width_) : 0;
    // The flags are those given at prepare time. A column whose blocks are all left out still
    // writes its table and width, which keeps the grid in shape.
    for (const auto &generator : generators.list())
        if (generator->enabled(_flags)) generator->cell(content, width);
    // Outlook reads conditional comments, so it never sees the expander cell.
    appendComment(row, "[if !mso]><!-- ");
    row.append("td").addClass("expander");
    appendComment(row, "<![endif]");
}

Columns::Columns(const std::shared_ptr<const Context> &context, const JSON::Value &json) : Element(context, json)
{
    JSON::Value entries = json.get("columns");
    size_t count = entries.type() == fjson_type_array ? entries.size() : 0;
    // Leaves the element without columns. The limit also keeps 12 / count below at 1 or more, and
    // with a count of 0 the loop never gets to divide.
    if (count > 12) return;
    _columns.reserve(count);
    _lists.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        JSON::Value entry = entries.get(int(i));
        // Without a "size" the grid is shared out evenly and rounded down: five columns get 12 / 5
        // = 2 parts each, and two of the twelve stay unused.
        uint8_t size = entry.contains("size") ? static_cast<uint8_t>(entry.get("size").numeric())
                                              : static_cast<uint8_t>(12 / count);
        // 20 pixels of gutter between two columns.
        auto width = static_cast<int32_t>((context->width() + 20.0) / 12.0 * size - 20.0);
        // The blocks read the width from this context. In a surrounding width of 580, size 6 gives
        // (580 + 20) / 12 * 6 - 20 = 280 pixels, and two such columns with their gutter fill the
        // 580 again.
        auto readOnly = std::make_shared<const Column::ReadOnly>(context, size, width, entry);
        Elements elements(readOnly, entry);
        // Copied before the list is moved into its column on the next line; both vectors keep the
        // order of the JSON.
        _lists.push_back(elements);
        _columns.push_back(std::make_shared<const Column>(std::move(readOnly), std::move(elements)));
    }
}

Columns::Columns(const Columns &other, const Tessarin::Data *data, List columns)
    : Element(other, data), _columns(std::move(columns))
{
    // Rebuilt from the new columns rather than copied from `other`, so that counting sees the
    // blocks this element now holds.
    _lists.reserve(_columns.size());
    for (const auto &column : _columns)
        _lists.push_back(column->elements());
}

JSON::Value Columns::json() const
{
    JSON::Value json = Element::json().clone(true);
    // Without columns, a "columns" entry stays as Element::json() gives it, for instance a list of
    // thirteen that the constructor turned down.
    if (_columns.empty()) return json;
    JSON::Value columns(fjson_type_array);
    for (const auto &column : _columns)
        columns.append(column->json());
    json.set("columns", columns);
    return json;
}

Element::Pointer Columns::modify(Modifier &modifier) const
{
    Pointer changed = Element::modify(modifier);
    // The element itself is modified first, and the blocks are then taken from the result, or from
    // this element when nothing came back. A replacement of another type is returned as it is,
    // without its blocks being visited here.
    const auto *source = changed ? dynamic_cast<const Columns *>(changed.get()) : this;
    if (source == nullptr) return changed;
    List columns;
    columns.reserve(source->_columns.size());
    for (const auto &column : source->_columns)
        columns.push_back(std::make_shared<const Column>(column->readOnly(), Elements(column->elements(), modifier)));
    return std::make_shared<Columns>(*source, source->data(), std::move(columns));
}

std::shared_ptr<const Generator> Columns::prepare(Resources *resources, unsigned flags) const
{
    auto generator = std::make_shared<ColumnsGenerator>(this, flags);
    generator->generators.reserve(_columns.size());
    for (const auto &column : _columns)
    {
        auto one = std::make_shared<Column::ColumnGenerator>(column.get(), flags);
        generatorsOf(column->elements(), resources, flags, one->generators);
        // Added even when none of the column's blocks has a generator, so that the row gets one
        // wrapper cell per column.
        generator->generators.append(std::move(one));
    }
    return generator;
}

Element::Pointer Columns::personalize(const Tessarin::Data *data) const
{
    List columns;
    columns.reserve(_columns.size());
    // Only the blocks take in the recipient's data; the column's size, width and background are
    // shared with the source.
    for (const auto &column : _columns)
        columns.push_back(std::make_shared<const Column>(column->readOnly(), Elements(column->elements(), data)));
    return std::make_shared<Columns>(*this, data, std::move(columns));
}

int Columns::images() const
{
    int count = 0;
    for (const auto &column : _columns)
        for (const auto &element : column->elements())
            count += element->images();
    return count;
}

bool Columns::compile(bool quiet) const
{
    // The call stands to the left of && below, so an earlier failure cannot short-circuit the
    // remaining blocks.
    bool result = true;
    for (const auto &column : _columns)
        for (const auto &element : column->elements())
            result = element->compile(quiet) && result;
    return result;
}

void Columns::ColumnsGenerator::prepare(MIME &mime) const
{
    passOn(generators, mime);
}

void Columns::ColumnsGenerator::row(Html::Dom::Element &table) const
{
    Html::Dom::Element row = table.append("tr");
    _columns->readOnly()->background.css(row);
    const auto &list = generators.list();
    // The last cell gets an extra class: with three columns that is index 2, and a single column
    // is the last one at once.
    for (size_t i = 0; i < list.size(); ++i)
    {
        Html::Dom::Element wrapper = row.append("td");
        wrapper.addClass(i + 1 == list.size() ? "wrapper last" : "wrapper");
        list[i]->generate(wrapper);
    }
}

void Columns::ColumnsGenerator::visibility(Html::Dom::Element &table) const
{
    // A null name means that no class is needed for the visibility.
    if (const char *name = _columns->visibility().classname(_columns->context())) table.addClass(name);
}

// The blocks get the container's own context, so they see the same width and nesting as if they
// stood beside it; a column gives its blocks a new context instead.
Container::Container(const std::shared_ptr<const Context> &context, const JSON::Value &json)
    : Element(context, json), _elements(context, json)
{
}

Container::Container(const Container &other, const Tessarin::Data *data, Elements elements)
    : Element(other, data), _elements(std::move(elements))
{
}

JSON::Value Container::json() const
{
    JSON::Value json = Element::json().clone(true);
    if (!_elements.empty()) json.set("blocks", _elements.json());
    return json;
}

Element::Pointer Container::modify(Modifier &modifier) const
{
    Pointer changed = Element::modify(modifier);
    // A replacement of another type goes back untouched. In the other cases a new container is
    // built, from the changed one if there is one, even when no block changes.
    if (changed && strcmp(changed->type(), "container") != 0) return changed;
    const auto *source = changed ? dynamic_cast<const Container *>(changed.get()) : this;
    if (source == nullptr) return changed;
    return std::make_shared<Container>(*source, source->data(), Elements(source->_elements, modifier));
}

std::shared_ptr<const Generator> Container::prepare(Resources *resources, unsigned flags) const
{
    auto generator = std::make_shared<ContainerGenerator>(flags);
    generatorsOf(_elements, resources, flags, generator->generators);
    return generator;
}

void Container::expand(Resources *resources, const Callback &callback) const
{
    // The container stays alive until its last block has answered, which may be after this call.
    auto self = std::static_pointer_cast<const Container>(shared_from_this());
    _elements.expand(resources, [self, callback](Elements &&elements)
                     { callback(std::make_shared<Container>(*self, self->data(), std::move(elements))); });
}

Element::Pointer Container::personalize(const Tessarin::Data *data) const
{
    return std::make_shared<Container>(*this, data, Elements(_elements, data));
}

void Container::ContainerGenerator::prepare(MIME &mime) const
{
    passOn(generators, mime);
}

void Container::ContainerGenerator::outerrow(Html::Dom::Element &parent) const
{
    // Each block writes its own outer rows straight into the parent, so nothing in the HTML marks
    // the group.
    for (const auto &generator : generators.list())
        if (generator->enabled(_flags)) generator->outerrow(parent);
}

void Container::ContainerGenerator::row(Html::Dom::Element &) const
{
    // One row cannot stand for several blocks. outerrow() and cell() hand the call on to the
    // blocks and so do not come through here.
    throw std::runtime_error("You shouldn't call row on this class!!! You should be calling outerrow!");
}

void Container::ContainerGenerator::cell(Html::Dom::Element &parent, size_t width) const
{
    // The blocks share one cell, so each gets the full width rather than a part of it.
    for (const auto &generator : generators.list())
        if (generator->enabled(_flags)) generator->cell(parent, width);
}

} // namespace Norvander::Responsive

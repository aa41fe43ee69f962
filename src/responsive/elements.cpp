#include "responsive/elements.h"

#include <cstring>

namespace Norvander::Responsive
{

namespace
{

JSON::Value source(const JSON::Value &value)
{
    if (value.type() == fjson_type_array) return value;
    JSON::Value blocks = value.get("blocks");
    if (blocks.type() == fjson_type_array) return blocks;
    return value.get("rows");
}

/// The column lists of a columns block, or null for every other element.
const Nesting *columnsOf(const Element &element)
{
    if (strcmp(element.type(), "columns") != 0) return nullptr;
    return dynamic_cast<const Nesting *>(&element);
}

} // namespace

Elements::Elements(const std::shared_ptr<const Context> &context, const JSON::Value &value)
{
    JSON::Value array = source(value);
    if (array.type() != fjson_type_array) return;
    _list.reserve(array.size());
    for (size_t i = 0, size = array.size(); i < size; ++i)
    {
        JSON::Value entry = array.get(int(i));
        // Columns do not nest.
        if (context->nested())
        {
            JSON::Value type = entry.get("type");
            if (type.type() == fjson_type_string && strcmp(type.c_str(), "columns") == 0) continue;
        }
        if (auto element = Element::create(context, entry)) _list.push_back(std::move(element));
    }
}

Elements::Elements(const Elements &other, Modifier &modifier)
{
    _list.reserve(other._list.size());
    for (const auto &element : other._list)
    {
        auto changed = element->modify(modifier);
        _list.push_back(changed ? std::move(changed) : element);
    }
}

Elements::Elements(const Elements &other, const Tessarin::Data *data)
{
    _list.reserve(other._list.size());
    for (const auto &element : other._list)
        if (auto personal = element->personalize(data)) _list.push_back(std::move(personal));
}

void Elements::expand(Resources *resources, const Callback &callback) const
{
    if (_list.empty())
    {
        callback(Elements());
        return;
    }
    auto results = std::make_shared<List>(_list.size());
    auto remaining = std::make_shared<size_t>(_list.size());
    for (size_t i = 0; i < _list.size(); ++i)
    {
        _list[i]->expand(resources,
                         [i, results, remaining, callback](Element::Pointer &&result)
                         {
                             (*results)[i] = std::move(result);
                             if (--*remaining != 0) return;
                             List list;
                             list.reserve(results->size());
                             // A slot left empty by its element is not delivered.
                             for (auto &element : *results)
                                 if (element) list.push_back(std::move(element));
                             callback(Elements(std::move(list)));
                         });
    }
}

JSON::Value Elements::json() const
{
    JSON::Value result;
    for (const auto &element : _list)
        result.append(element->json());
    return result;
}

uint32_t Elements::count() const
{
    uint32_t result = 0;
    for (const auto &element : _list)
    {
        ++result;
        if (const Nesting *columns = columnsOf(*element))
            for (const auto &column : columns->lists())
                result += static_cast<uint32_t>(column.size());
    }
    return result;
}

uint32_t Elements::count(const char *type) const
{
    uint32_t result = 0;
    for (const auto &element : _list)
    {
        if (strcmp(element->type(), type) == 0) ++result;
        if (const Nesting *columns = columnsOf(*element))
            for (const auto &column : columns->lists())
                result += column.count(type);
    }
    return result;
}

} // namespace Norvander::Responsive

#include "responsive/variables.h"

#include "tessarin/mapvalue.h"
#include "tessarin/vectorvalue.h"

namespace Norvander::Responsive
{

Tessarin::VariantValue convert(const JSON::Value &json)
{
    switch (json.type())
    {
    case fjson_type_boolean:
        return Tessarin::VariantValue(json.boolean());
    case fjson_type_double:
        return Tessarin::VariantValue(json.decimal());
    case fjson_type_int:
        return Tessarin::VariantValue(static_cast<int64_t>(json.numeric()));
    case fjson_type_string:
        return Tessarin::VariantValue(json.c_str(), json.size());
    case fjson_type_object:
        return Tessarin::VariantValue(processObject(json));
    case fjson_type_array:
        return Tessarin::VariantValue(processArray(json));
    default:
        return Tessarin::VariantValue(nullptr);
    }
}

std::shared_ptr<Tessarin::Value> processObject(const JSON::Value &json)
{
    auto map = std::make_shared<Tessarin::MapValue>();
    json.members([&map](const char *name, const JSON::Value &value) { map->emplace(name, convert(value)); });
    return map;
}

std::shared_ptr<Tessarin::Value> processArray(const JSON::Value &json)
{
    auto list = std::make_shared<Tessarin::VectorValue>();
    if (json.type() != fjson_type_array) return list;
    for (size_t i = 0, size = json.size(); i < size; ++i)
        list->append(convert(json.get(static_cast<int>(i))));
    return list;
}

Variables::Variables(const JSON::Value &json)
{
    json.members([this](const char *name, const JSON::Value &value) { assign(name, convert(value)); });
}

} // namespace Norvander::Responsive

#include "email/variables.h"

#include "email/message.h"
#include "tessarin/mapvalue.h"
#include "tessarin/vectorvalue.h"

namespace Email
{

namespace
{

Tessarin::VariantValue convert(const Norvander::JSON::Value &value)
{
    switch (value.type())
    {
    case fjson_type_boolean:
        return Tessarin::VariantValue(value.boolean());
    case fjson_type_int:
        return Tessarin::VariantValue(static_cast<int64_t>(value.numeric()));
    case fjson_type_double:
        return Tessarin::VariantValue(value.decimal());
    case fjson_type_string:
        // by length: a string may hold NUL bytes
        return Tessarin::VariantValue(value.c_str(), value.size());
    case fjson_type_object:
        return Tessarin::VariantValue(processObject(value));
    case fjson_type_array:
        return Tessarin::VariantValue(processArray(value));
    default:
        return Tessarin::VariantValue(nullptr);
    }
}

Tessarin::VariantValue text(const Norvander::JSON::Value &value)
{
    return Tessarin::VariantValue(value.c_str(), value.size());
}

} // namespace

std::shared_ptr<Tessarin::MapValue> processObject(const Norvander::JSON::Value &object)
{
    auto map = std::make_shared<Tessarin::MapValue>();
    object.members([&map](const char *name, const Norvander::JSON::Value &value)
                   { map->emplace(name, convert(value)); });
    return map;
}

std::shared_ptr<Tessarin::VectorValue> processArray(const Norvander::JSON::Value &array)
{
    auto list = std::make_shared<Tessarin::VectorValue>();
    for (size_t index = 0, size = array.size(); index < size; ++index)
        list->append(convert(array.get(static_cast<int>(index))));
    return list;
}

Variables::Variables(const Norvander::JSON::Value &data, const Norvander::JSON::Value &envelope,
                     const Norvander::JSON::Value &recipient)
    : personalized(data.type() == fjson_type_object)
{
    if (!personalized) return;
    data.members([this](const char *name, const Norvander::JSON::Value &value) { assign(name, convert(value)); });
    if (!data.contains("envelope") && envelope.type() == fjson_type_string) assign("envelope", text(envelope));
    if (!data.contains("recipient") && recipient.type() == fjson_type_string) assign("recipient", text(recipient));
}

Variables::Variables(const Message *message)
    : Variables(message->record.value()["data"], message->envelope.value(), message->recipient.value())
{
}

} // namespace Email

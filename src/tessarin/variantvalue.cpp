/*
 * Builds the value object behind a handle from each supported C++ type. Nulls and booleans reuse
 * objects kept for the whole process, while numbers, strings, lists and maps get a new one per
 * construction. Every constructor leaves the handle non-empty, which the forwarding methods rely
 * on when they dereference it unchecked.
 */
#include "tessarin/variantvalue.h"

#include "tessarin/boolvalue.h"
#include "tessarin/doublevalue.h"
#include "tessarin/mapvalue.h"
#include "tessarin/nullvalue.h"
#include "tessarin/numericvalue.h"
#include "tessarin/stringvalue.h"
#include "tessarin/vectorvalue.h"

namespace Tessarin
{

const std::shared_ptr<Value> &VariantValue::null()
{
    // Values never change, so every null and every boolean handle shares one object.
    static const std::shared_ptr<Value> value = std::make_shared<NullValue>();
    return value;
}

VariantValue::VariantValue() : _value(null()) {}

VariantValue::VariantValue(bool value)
{
    // Function-level statics are built on first use, and the language makes that safe when several
    // threads arrive together.
    static const std::shared_ptr<Value> yes = std::make_shared<BoolValue>(true);
    static const std::shared_ptr<Value> no = std::make_shared<BoolValue>(false);
    _value = value ? yes : no;
}

VariantValue::VariantValue(int64_t value) : _value(std::make_shared<NumericValue>(value)) {}

VariantValue::VariantValue(double value) : _value(std::make_shared<DoubleValue>(value)) {}

VariantValue::VariantValue(std::string value) : _value(std::make_shared<StringValue>(std::move(value))) {}

// The test comes first because a std::string must not be built from a null pointer; "" still gives
// an empty string, not null.
VariantValue::VariantValue(const char *text)
    : _value(text == nullptr ? null() : std::make_shared<StringValue>(std::string(text)))
{
}

VariantValue::VariantValue(const char *text, size_t size)
    : _value(text == nullptr ? null() : std::make_shared<StringValue>(std::string(text, size)))
{
}

// Copies the handles only, so the elements stay shared with the caller's list.
VariantValue::VariantValue(const std::vector<VariantValue> &list) : _value(std::make_shared<VectorValue>(list)) {}

VariantValue::VariantValue(std::vector<VariantValue> &&list) : _value(std::make_shared<VectorValue>(std::move(list))) {}

VariantValue::VariantValue(const std::map<std::string, VariantValue> &map) : _value(std::make_shared<MapValue>(map)) {}

VariantValue::VariantValue(std::map<std::string, VariantValue> &&map)
    : _value(std::make_shared<MapValue>(std::move(map)))
{
}

// {{"a", 1}, {"a", 2}} therefore gives a map of one member, "a" with 1.
VariantValue::VariantValue(std::initializer_list<std::pair<const std::string, VariantValue>> map)
    // The range constructor of std::map keeps the first of equal keys.
    : _value(std::make_shared<MapValue>(MapValue::Map(map.begin(), map.end())))
{
}

} // namespace Tessarin

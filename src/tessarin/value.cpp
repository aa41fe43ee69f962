/*
 * Supplies the fallback lookups: names and positions find nothing, while a lookup by value is
 * turned round to the key, which passes its text back as a name.
 */
#include "tessarin/value.h"

#include "tessarin/variantvalue.h"

namespace Tessarin
{

VariantValue Value::member(const char *, size_t) const
{
    return VariantValue();
}

VariantValue Value::member(size_t) const
{
    return VariantValue();
}

VariantValue Value::member(const Value &key) const
{
    return key.lookupIn(*this);
}

VariantValue Value::lookupIn(const Value &container) const
{
    const std::string name = toString();
    return container.member(name.data(), name.size());
}

} // namespace Tessarin

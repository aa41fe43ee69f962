#include "plugin/wrappedjson.h"

namespace Plugin
{

WrappedJson::WrappedJson(const Norvander::JSON::Value &record, KS_Address *recipient)
    : _record(record), _envelope(this), _recipient(this, recipient)
{
}

const char *WrappedJson::member(const char *name) const
{
    if (_record.type() != fjson_type_object || !_record.contains(name)) return nullptr;
    const Norvander::JSON::Value value = _record[name];
    if (value.type() == fjson_type_null) return nullptr;
    // the text is cached in the member's own object, which the record keeps until the member is replaced
    return value.c_str();
}

void WrappedJson::assign(const char *name, const char *text)
{
    _record.force(fjson_type_object);
    _record.set(name, text == nullptr ? Norvander::JSON::Value() : Norvander::JSON::Value(text));
}

} // namespace Plugin

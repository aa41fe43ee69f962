#include "responsive/jsonimage.h"

namespace Norvander::Responsive
{

const char *JsonImage::attribute(const char *name) const
{
    // The member handle shares the stored object, which keeps the text alive.
    const char *text = _json.get(member(name)).c_str();
    return text != nullptr ? text : "";
}

void JsonImage::attribute(const char *name, const char *value)
{
    if (_json.type() != fjson_type_object) _json = JSON::Value(fjson_type_object);
    _json.set(member(name), value != nullptr ? JSON::Value(value) : JSON::Value());
    _changed = true;
}

void JsonImage::removeAttribute(const char *name)
{
    if (_json.type() == fjson_type_object) _json.remove(member(name));
    _changed = true;
}

} // namespace Norvander::Responsive

#include "responsive/tracking.h"

#include <cstring>

namespace Norvander::Responsive
{

namespace
{

const char *memberOf(const char *name)
{
    return strcmp(name, "src") == 0 ? "pixel" : name;
}

} // namespace

const char *TrackingImage::attribute(const char *name) const
{
    // The member handle shares the stored object, which keeps the text alive.
    const char *text = _json.get(memberOf(name)).c_str();
    return text != nullptr ? text : "";
}

void TrackingImage::attribute(const char *name, const char *value)
{
    if (_json.type() != fjson_type_object) _json = JSON::Value(fjson_type_object);
    _json.set(memberOf(name), value != nullptr ? JSON::Value(value) : JSON::Value());
    _changed = true;
}

void TrackingImage::removeAttribute(const char *name)
{
    if (_json.type() == fjson_type_object) _json.remove(memberOf(name));
    _changed = true;
}

} // namespace Norvander::Responsive

#include "responsive/tracking.h"

#include "html/element.h"
#include "responsive/properties.h"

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

namespace Norvander::Responsive
{

void Tracking::store(Html::Dom::Element &element) const
{
    auto pixel = memberText(_json.get("pixel"));
    if (!pixel) return;
    Html::Dom::Element image = element.append("img");
    image.attribute("src", pixel->c_str());
    image.attribute("width", "1");
    image.attribute("height", "1");
    image.attribute("alt", "");
}

bool Tracking::forced() const
{
    JSON::Value force = _json.get("force");
    switch (force.type())
    {
    case fjson_type_boolean:
        return force.boolean();
    case fjson_type_string:
        return true;
    case fjson_type_int:
        return force.numeric() != 0;
    case fjson_type_double:
        return force.decimal() != 0;
    default:
        return false;
    }
}

} // namespace Norvander::Responsive

#include "responsive/tracking.h"

#include "html/element.h"
#include "responsive/properties.h"

#include <cstring>

namespace Norvander::Responsive
{

const char *TrackingImage::member(const char *name) const
{
    return strcmp(name, "src") == 0 ? "pixel" : name;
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

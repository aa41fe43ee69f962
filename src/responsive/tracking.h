#pragma once
#include "foundation/json/value.h"
#include "responsive/jsonimage.h"

namespace Norvander::Html::Dom
{
class Element;
}

namespace Norvander::Responsive
{

/// The document's "tracking" object: "pixel", "width", "height", "force".
class Tracking
{
public:
    explicit Tracking(JSON::Value json) : _json(std::move(json)) {}
    virtual ~Tracking() = default;

    const JSON::Value &json() const { return _json; }

    /// Appends the pixel ("img" with "src", width and height 1 and an empty "alt") when there is a "pixel".
    void store(Html::Dom::Element &element) const;
    /// "force" holds true, any string, or a number that is not 0.
    bool forced() const;

private:
    JSON::Value _json;
};

/// The tracking pixel as an image: "src" is the member "pixel", other attributes the members of their names.
class TrackingImage : public JsonImage
{
public:
    using JsonImage::JsonImage;

protected:
    const char *member(const char *name) const override;
};

} // namespace Norvander::Responsive

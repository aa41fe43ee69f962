#pragma once
#include "foundation/json/value.h"
#include "responsive/modifier.h"

namespace Norvander::Responsive
{

/// An image whose attributes are the members of a JSON object (an image block's JSON); records any write.
class JsonImage : public ImageImpl
{
public:
    /// Changes reach the object `json` refers to; a non-object is replaced at the first write.
    explicit JsonImage(JSON::Value json) : _json(std::move(json)) {}
    ~JsonImage() override = default;

    /// The member's text (other types as their JSON text); "" for an absent or null member. Valid until the next
    /// change.
    const char *attribute(const char *name) const override;
    /// A string member; a null value makes the member null.
    void attribute(const char *name, const char *value) override;
    void removeAttribute(const char *name) override;

    bool changed() const { return _changed; }
    const JSON::Value &json() const { return _json; }

protected:
    /// The member that holds an attribute.
    virtual const char *member(const char *name) const { return name; }

private:
    JSON::Value _json;
    bool _changed = false;
};

} // namespace Norvander::Responsive

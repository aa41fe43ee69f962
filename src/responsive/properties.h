#pragma once
#include "foundation/json/value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Norvander::Html::Dom
{
class Element;
}

namespace Norvander::Responsive
{

class Version;

/// The "css" and "attributes" objects of one place of the page; written onto elements by the page builder.
class AdvancedProperties
{
public:
    AdvancedProperties(JSON::Value css, JSON::Value attributes)
        : _css(std::move(css)), _attributes(std::move(attributes))
    {
    }
    virtual ~AdvancedProperties() = default;

    const JSON::Value &css() const { return _css; }
    const JSON::Value &attributes() const { return _attributes; }

    /// Every non-null member of "css" as a style property, in member order.
    void css(Html::Dom::Element &element) const;
    /// Every non-null member of "attributes" as an attribute, replacing one already there.
    void attributes(Html::Dom::Element &element) const;

private:
    JSON::Value _css;
    JSON::Value _attributes;
};

/// The text of a member: a string as it is, another value as its JSON text; none for null or absent.
std::optional<std::string> memberText(const JSON::Value &value);
/// A member read as a number (a present null reads 0); `fallback` when the member is absent.
inline int64_t memberNumber(const JSON::Value &json, const char *name, int64_t fallback)
{
    return json.contains(name) ? json.get(name).numeric() : fallback;
}

/// The background colour of an element, a column or the page, read from its JSON object.
class Background
{
public:
    explicit Background(JSON::Value json) : _json(std::move(json)) {}
    virtual ~Background() = default;

    const JSON::Value &json() const { return _json; }

    /// "background"."color" unless null, else "backgroundColor" (or "background-color"); none without one.
    std::optional<std::string> color() const;
    /// Sets "background-color" when there is a colour.
    void css(Html::Dom::Element &element) const;

private:
    JSON::Value _json;
};

/// A "font" object, read with the version that decides its defaults.
class Font
{
public:
    Font(const Version *version, JSON::Value json) : _version(version), _json(std::move(json)) {}
    virtual ~Font() = default;

    const Version *version() const { return _version; }
    const JSON::Value &json() const { return _json; }

    /// Family, colour, line height, weight and style (from version 18), size; up to version 17 the first
    /// three have defaults and weight and style are not read.
    void css(Html::Dom::Element &element) const;

private:
    const Version *_version;
    JSON::Value _json;
};

} // namespace Norvander::Responsive

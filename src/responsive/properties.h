#pragma once
#include "foundation/json/value.h"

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

private:
    JSON::Value _css;
    JSON::Value _attributes;
};

/// The background colour of an element, a column or the page, read from its JSON object.
class Background
{
public:
    explicit Background(JSON::Value json) : _json(std::move(json)) {}
    virtual ~Background() = default;

    const JSON::Value &json() const { return _json; }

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

private:
    const Version *_version;
    JSON::Value _json;
};

} // namespace Norvander::Responsive

#pragma once
#include "foundation/json/value.h"

#include <string>

namespace Norvander::Responsive
{

/// The hyphenated lower-case form of a camel-case key: "textVersion" gives "text-version".
class TrainCase
{
public:
    explicit TrainCase(const char *name);
    virtual ~TrainCase() = default;

    const std::string &str() const { return _text; }
    const char *c_str() const { return _text.c_str(); }

private:
    std::string _text;
};

/// Member lookup that also accepts the train-case spelling of a camel-case key.
class CamelCase
{
public:
    explicit CamelCase(const JSON::Value &object) : _object(&object) {}
    virtual ~CamelCase() = default;

    /// The member as written when present (also when null), else its train-case form, else null.
    JSON::Value get(const char *name) const;

private:
    const JSON::Value *_object;
};

} // namespace Norvander::Responsive

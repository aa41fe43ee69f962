#pragma once
#include "foundation/json/value.h"

#include <string>

namespace Norvander::Responsive
{

/// A JSON object being written that ignores empty values, so an empty result keeps what was there.
class NonEmpty
{
public:
    NonEmpty() = default;
    explicit NonEmpty(JSON::Value value) : _value(std::move(value)) {}
    virtual ~NonEmpty() = default;

    void set(const char *name, const std::string &text)
    {
        if (text.empty()) return;
        object();
        _value.set(name, JSON::Value(text));
    }
    /// Stores the value shared, not copied.
    void set(const char *name, const JSON::Value &value)
    {
        if (value.type() == fjson_type_null || value.size() == 0) return;
        object();
        _value.set(name, value);
    }

    JSON::Value &value() { return _value; }
    const JSON::Value &value() const { return _value; }

private:
    void object()
    {
        if (_value.type() != fjson_type_object) _value = JSON::Value(fjson_type_object);
    }

    JSON::Value _value;
};

} // namespace Norvander::Responsive

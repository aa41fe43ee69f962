#pragma once
#include "tessarin/value.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tessarin
{

/**
 * The handle through which values are passed and shared: a shared pointer that
 * is never empty, and a value itself that forwards every operation. Copying a
 * handle shares the value; assigning builds a new value and leaves the one
 * shared before untouched. Handles may be copied from several threads at once.
 */
class VariantValue : public Value
{
public:
    /// Null.
    VariantValue();
    VariantValue(std::nullptr_t) : VariantValue() {}
    VariantValue(bool value);
    VariantValue(int16_t value) : VariantValue(int64_t(value)) {}
    VariantValue(int32_t value) : VariantValue(int64_t(value)) {}
    VariantValue(int64_t value);
    VariantValue(double value);
    VariantValue(std::string value);
    /// A string of the NUL-terminated text; null when `text` is null.
    VariantValue(const char *text);
    /// A string of exactly `size` bytes, NUL bytes included; null when `text` is null.
    explicit VariantValue(const char *text, size_t size);
    using List = std::vector<VariantValue>;

    VariantValue(const std::vector<VariantValue> &list);
    VariantValue(std::vector<VariantValue> &&list);
    /// A list. A template, so that a braced list of pairs ({{"a", 1}, {"b", 2}}) is a map.
    template <typename = void> VariantValue(std::initializer_list<VariantValue> list) : VariantValue(List(list)) {}
    VariantValue(const std::map<std::string, VariantValue> &map);
    VariantValue(std::map<std::string, VariantValue> &&map);
    /// A map; of a repeated key the first pair wins.
    VariantValue(std::initializer_list<std::pair<const std::string, VariantValue>> map);

    /// Shares `value`; an empty pointer gives null.
    template <typename T, typename = std::enable_if_t<std::is_base_of_v<Value, T>>>
    VariantValue(std::shared_ptr<T> value)
    {
        if constexpr (std::is_base_of_v<VariantValue, T>)
            // A handle to a handle would only add a hop to every call.
            _value = value ? value->_value : null();
        else if (value)
            _value = std::move(value);
        else
            _value = null();
    }

    VariantValue(const VariantValue &) = default;
    VariantValue(VariantValue &&other) noexcept : _value(other._value) {}
    VariantValue &operator=(const VariantValue &) = default;
    VariantValue &operator=(VariantValue &&other) noexcept
    {
        // The source keeps its value: a handle is never empty.
        _value = other._value;
        return *this;
    }
    ~VariantValue() override = default;

    /// The shared value; never null.
    const std::shared_ptr<Value> &shared() const { return _value; }
    const Value *get() const { return _value.get(); }

    bool arithmeticFloat() const override { return _value->arithmeticFloat(); }
    std::string toString() const override { return _value->toString(); }
    int64_t toNumeric() const override { return _value->toNumeric(); }
    int64_t toInteger() const override { return _value->toInteger(); }
    bool toBoolean() const override { return _value->toBoolean(); }
    double toDouble() const override { return _value->toDouble(); }
    size_t memberCount() const override { return _value->memberCount(); }
    VariantValue member(const char *name, size_t size) const override { return _value->member(name, size); }
    VariantValue member(size_t position) const override { return _value->member(position); }
    VariantValue member(const Value &key) const override { return _value->member(key); }
    VariantValue lookupIn(const Value &container) const override { return _value->lookupIn(container); }
    Iterator *iterator() const override { return _value->iterator(); }

private:
    /// The one null value of the process, shared by every null handle.
    static const std::shared_ptr<Value> &null();

    std::shared_ptr<Value> _value;
};

} // namespace Tessarin

#pragma once
#include "tessarin/variantvalue.h"

#include <functional>
#include <memory>
#include <type_traits>

namespace Tessarin::Internal
{

/**
 * A value computed when a template converts it: every time, or once when the
 * result is cached. Filling the cache is not locked, so one callback value must
 * not be converted from two threads at once. An empty function throws
 * std::bad_function_call from the conversions.
 */
class CallbackValue : public Value
{
public:
    CallbackValue(std::function<VariantValue()> function, bool cache) : _function(std::move(function)), _cache(cache) {}

    std::string toString() const override
    {
        return evaluate([](const VariantValue &result) { return result.toString(); });
    }
    int64_t toNumeric() const override
    {
        return evaluate([](const VariantValue &result) { return result.toInteger(); });
    }
    bool toBoolean() const override
    {
        return evaluate([](const VariantValue &result) { return result.toBoolean(); });
    }
    double toDouble() const override
    {
        return evaluate([](const VariantValue &result) { return result.toDouble(); });
    }
    /// As a key the result is a position.
    VariantValue lookupIn(const Value &container) const override { return container.member(size_t(toInteger())); }

private:
    template <typename Convert> std::invoke_result_t<Convert, const VariantValue &> evaluate(Convert convert) const
    {
        if (!_cache) return convert(_function());
        if (!_cached) _cached = std::make_unique<VariantValue>(_function());
        return convert(*_cached);
    }

    std::function<VariantValue()> _function;
    bool _cache;
    mutable std::unique_ptr<VariantValue> _cached;
};

} // namespace Tessarin::Internal

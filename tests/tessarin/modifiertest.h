#pragma once
// Calls built-in modifiers the way the run time does, and tables of their cases.
#include "tessarin/boolvalue.h"
#include "tessarin/doublevalue.h"
#include "tessarin/iterator.h"
#include "tessarin/mapvalue.h"
#include "tessarin/modifier.h"
#include "tessarin/modifiers.h"
#include "tessarin/nullvalue.h"
#include "tessarin/numericvalue.h"
#include "tessarin/stringvalue.h"
#include "tessarin/vectorvalue.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ModifierTest
{

using Tessarin::VariantValue;
using Parameters = std::vector<VariantValue>;

/// What a modifier gives when it leaves the input.
inline const char *const left = "(input)";

inline const Tessarin::Modifier &modifier(const char *name)
{
    const Tessarin::Modifier *found = Tessarin::Internal::BuiltinModifiers::builtin().find(name);
    if (found == nullptr) throw std::runtime_error(std::string("no built-in modifier ") + name);
    return *found;
}

/// A value with its kind, so a string "1" and an integer 1 differ: s"1", i1, b1, d1.5, null, [..], {k:v,..}.
inline std::string describe(const VariantValue &value)
{
    const Tessarin::Value *inner = value.get();
    if (dynamic_cast<const Tessarin::NullValue *>(inner)) return "null";
    if (dynamic_cast<const Tessarin::BoolValue *>(inner)) return value.toBoolean() ? "true" : "false";
    if (dynamic_cast<const Tessarin::NumericValue *>(inner)) return "i" + value.toString();
    if (dynamic_cast<const Tessarin::DoubleValue *>(inner)) return "d" + value.toString();
    if (dynamic_cast<const Tessarin::StringValue *>(inner)) return "s\"" + value.toString() + "\"";
    const bool map = dynamic_cast<const Tessarin::MapValue *>(inner) != nullptr;
    if (!map && dynamic_cast<const Tessarin::VectorValue *>(inner) == nullptr) return "?" + value.toString();
    std::string text = map ? "{" : "[";
    const std::unique_ptr<Tessarin::Iterator> walk(value.iterator());
    for (bool first = true; walk->valid(); walk->next(), first = false)
        text += (first ? "" : ",") + (map ? walk->key().toString() + ":" : "") + describe(walk->value());
    return text + (map ? "}" : "]");
}

/// The described result, or `left` when the modifier throws NoModification.
inline std::string apply(const char *name, const VariantValue &input, const Parameters &parameters)
{
    try
    {
        return describe(modifier(name).modify(input, parameters));
    }
    catch (const Tessarin::Modifier::NoModification &)
    {
        return left;
    }
}

struct Case
{
    const char *what;
    VariantValue input;
    Parameters parameters;
    std::string expected;
};

inline void check(const char *name, const std::vector<Case> &cases)
{
    for (const Case &row : cases)
        EXPECT_EQ(apply(name, row.input, row.parameters), row.expected) << name << ": " << row.what;
}

} // namespace ModifierTest

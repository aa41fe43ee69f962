#pragma once
#include "tessarin/state.h"
#include "tessarin/variantvalue.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tessarin
{

class Modifier;

/**
 * The variables and modifiers of a rendering. Its owner fills it before
 * rendering, on one thread, and may render many templates with it; nothing is
 * locked. A data set is built per log record and per message, so it is cheap:
 * the built-in modifiers live in one shared table, and lookups by name allocate
 * nothing. Values given with `assignValue` and modifiers given with `modifier`
 * are not owned and must outlive every rendering that uses the data.
 */
class Data
{
public:
    /// The built-in modifiers and the variable "smarty" (see `State`).
    Data();
    /// The same variables, sharing the values this data owns, with a "smarty" of its own.
    Data(const Data &other);
    /// Takes everything over and leaves `other` empty; "smarty" refers to this data's own state.
    Data(Data &&other) noexcept;
    Data &operator=(const Data &) = delete;
    Data &operator=(Data &&) = delete;
    virtual ~Data() = default;

    /// Sets a variable to a value the data owns, replacing one of that name ("smarty" included).
    Data &assign(const std::string &name, const VariantValue &value);
    Data &assign(const std::string &name, VariantValue &&value);
    /// Takes `value` over; null changes nothing. A replaced value the data owns lives on until the data dies.
    Data &assignManaged(const std::string &name, Value *value);
    /// Shares `value`; null changes nothing.
    Data &assignManaged(const std::string &name, const std::shared_ptr<Value> &value);
    /// A value the caller keeps alive.
    Data &assignValue(const std::string &name, const Value *value);
    /// A value computed by `function` whenever a template uses it, or only the first time when `cache` is set.
    Data &callback(const std::string &name, const std::function<VariantValue()> &function, bool cache);
    /// Registers a modifier the caller keeps alive, replacing one of that name.
    Data &modifier(const std::string &name, Modifier *modifier);

    /// The variable of that name, or null.
    const Value *value(const char *name, size_t size) const;
    /// The modifier of that name, or null.
    Modifier *modifier(const char *name, size_t size) const;
    /// True when some variable refers to exactly this object.
    bool contains(const Value *value) const;

private:
    /// The variable "smarty" moves to this data's own state when it referred to `other`'s.
    void adopt(const Data &other);

    /// Looks names up by a view, without making a std::string of them.
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };

    State _state;
    /// Hashed: a log format looks up every variable of every record.
    std::unordered_map<std::string, const Value *, Hash, std::equal_to<>> _variables;
    std::vector<std::shared_ptr<Value>> _managed;
    /// Those registered on this data; they hide built-in ones of the same name.
    std::map<std::string, Modifier *, std::less<>> _modifiers;
};

} // namespace Tessarin

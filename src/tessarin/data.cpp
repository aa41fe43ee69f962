/*
 * Keeps the tables a rendering looks names up in: variables as plain pointers, the owners of some
 * of those values in a separate list, and modifiers. The owning `assign` overloads and `callback`
 * end in the shared-pointer overload of `assignManaged`, which fills both the owner list and the
 * variable table. Modifier lookups try this data's own table before the shared built-in one.
 * Copying and moving carry the pointers along and then repoint "smarty" to the new object's state.
 */
#include "tessarin/data.h"

#include "tessarin/callbackvalue.h"
#include "tessarin/modifiers.h"

#include <cstring>
#include <string_view>

namespace Tessarin
{

namespace
{

/// Callers pass NUL-terminated names of `size` bytes; never read past either end.
std::string_view key(const char *name, size_t size)
{
    // The view ends at the first NUL or after `size` bytes, whichever comes first: "abc" with size
    // 2 looks up "ab".
    return name == nullptr ? std::string_view() : std::string_view(name, strnlen(name, size));
}

} // namespace

Data::Data()
{
    // Builds the shared table, and with it the OpenSSL binding, on first use.
    Internal::BuiltinModifiers::builtin();
    _variables.emplace("smarty", &_state);
}

Data::Data(const Data &other) : _variables(other._variables), _managed(other._managed), _modifiers(other._modifiers)
{
    // The copied table still holds the address of `other`'s state, which would dangle once `other`
    // is gone.
    adopt(other);
}

Data::Data(Data &&other) noexcept
    : _variables(std::move(other._variables)), _managed(std::move(other._managed)),
      _modifiers(std::move(other._modifiers))
{
    // A moved-from container is valid but may still hold elements, so emptiness is made explicit;
    // `other` loses its "smarty" too.
    other._variables.clear();
    other._managed.clear();
    other._modifiers.clear();
    adopt(other);
}

void Data::adopt(const Data &other)
{
    // A "smarty" that a user assigned stays what it is.
    const auto smarty = _variables.find(std::string_view("smarty"));
    if (smarty != _variables.end() && smarty->second == &other._state) smarty->second = &_state;
}

Data &Data::assign(const std::string &name, const VariantValue &value)
{
    return assignManaged(name, value.shared());
}

Data &Data::assign(const std::string &name, VariantValue &&value)
{
    return assignManaged(name, value.shared());
}

Data &Data::assignManaged(const std::string &name, Value *value)
{
    if (value == nullptr) return *this;
    return assignManaged(name, std::shared_ptr<Value>(value));
}

Data &Data::assignManaged(const std::string &name, const std::shared_ptr<Value> &value)
{
    if (value == nullptr) return *this;
    // The owner is stored before the plain pointer, so the table does not refer to a value nobody
    // holds.
    _managed.push_back(value);
    _variables.insert_or_assign(name, value.get());
    return *this;
}

Data &Data::assignValue(const std::string &name, const Value *value)
{
    _variables.insert_or_assign(name, value);
    return *this;
}

Data &Data::callback(const std::string &name, const std::function<VariantValue()> &function, bool cache)
{
    return assignManaged(name, std::make_shared<Internal::CallbackValue>(function, cache));
}

Data &Data::modifier(const std::string &name, Modifier *modifier)
{
    _modifiers.insert_or_assign(name, modifier);
    return *this;
}

const Value *Data::value(const char *name, size_t size) const
{
    const auto found = _variables.find(key(name, size));
    return found == _variables.end() ? nullptr : found->second;
}

Modifier *Data::modifier(const char *name, size_t size) const
{
    const std::string_view wanted = key(name, size);
    const auto found = _modifiers.find(wanted);
    // A null registered under a name is returned as it is and still hides the built-in modifier.
    if (found != _modifiers.end()) return found->second;
    return Internal::BuiltinModifiers::builtin().find(wanted);
}

bool Data::contains(const Value *value) const
{
    for (const auto &[name, variable] : _variables)
        if (variable == value) return true;
    return false;
}

} // namespace Tessarin

#pragma once
/*
 * Wrappers of optional-library entry points declared in one line each:
 *
 *     inline constexpr auto sqlite3_open =
 *         &Dynamic::Required<Sqlite::library, "sqlite3_open", int(const char *, sqlite3 **)>::call;
 *
 * `Required<...>::call` binds the entry point in the library its accessor
 * returns on the first call (a function-local static, so concurrent first
 * callers wait for one binding and a missing symbol throws "Method <name> not
 * found <loader report>" on every call); `optional<...>()` returns the binding
 * of an entry point that may be absent, to be tested with valid().
 */
#include "dynamic/function.h"
#include "dynamic/library.h"

#include <algorithm>
#include <cstddef>

namespace Norvander::Dynamic
{

/// A symbol name as a template argument.
template <size_t N> struct Symbol
{
    consteval Symbol(const char (&text)[N]) { std::copy_n(text, N, name); } // NOLINT(google-explicit-constructor)
    char name[N];
};

/// The accessor of a library object: opens it on its first call.
using Accessor = const Library &(*)();

template <Accessor Open, Symbol Name, typename Sig> struct Required;

template <Accessor Open, Symbol Name, typename R, typename... Args> struct Required<Open, Name, R(Args...)>
{
    static R call(Args... args)
    {
        static const Function<R(Args...)> func(Open(), Name.name);
        return func(args...);
    }
};

template <Accessor Open, Symbol Name, typename Sig> const OptionalFunction<Sig> &optional()
{
    static const OptionalFunction<Sig> func(Open(), Name.name);
    return func;
}

} // namespace Norvander::Dynamic

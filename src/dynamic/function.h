#pragma once
/*
 * Entry points of a run-time library, bound by name on construction.
 *
 * `OptionalFunction<Sig>` may be empty (test valid() before calling);
 * `Function<Sig>` refuses to be constructed empty and throws
 * "Method <name> not found <loader report>". Calling an empty binding throws
 * std::bad_function_call. Both keep the library open for as long as they live.
 *
 * The pattern of users: one wrapper per entry point holding a function-local
 * static binding, so the lookup happens once and a missing entry point is tried
 * again on the next call.
 */
#include "dynamic/library.h"

#include <dlfcn.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace Norvander::Dynamic
{

template <typename Sig> class OptionalFunction;

template <typename R, typename... Args> class OptionalFunction<R(Args...)>
{
public:
    OptionalFunction(const Library &library, const char *name) : _handle(library.share())
    {
        if (_handle && _handle->handle != nullptr)
            _entry = reinterpret_cast<R (*)(Args...)>(dlsym(_handle->handle, name));
    }

    OptionalFunction(OptionalFunction &&other) noexcept
        : _handle(std::move(other._handle)), _entry(std::exchange(other._entry, nullptr))
    {
    }
    OptionalFunction &operator=(OptionalFunction &&other) noexcept
    {
        _handle = std::move(other._handle);
        _entry = std::exchange(other._entry, nullptr);
        return *this;
    }
    OptionalFunction(const OptionalFunction &) = delete;
    OptionalFunction &operator=(const OptionalFunction &) = delete;
    virtual ~OptionalFunction() = default;

    bool valid() const { return _entry != nullptr; }

    R operator()(Args... args) const
    {
        if (_entry == nullptr) throw std::bad_function_call();
        return _entry(std::forward<Args>(args)...);
    }

private:
    std::shared_ptr<Handle> _handle;
    R (*_entry)(Args...) = nullptr;
};

template <typename Sig> class Function;

template <typename R, typename... Args> class Function<R(Args...)>
{
public:
    Function(const Library &library, const char *name) : _function(library, name)
    {
        if (_function.valid()) return;
        const char *report = dlerror();
        throw std::runtime_error(std::string("Method ") + name + " not found " + (report ? report : ""));
    }

    Function(Function &&other) noexcept = default;
    Function &operator=(Function &&other) noexcept = default;
    virtual ~Function() = default;

    bool valid() const { return _function.valid(); }

    R operator()(Args... args) const { return _function(std::forward<Args>(args)...); }

private:
    OptionalFunction<R(Args...)> _function;
};

} // namespace Norvander::Dynamic

#pragma once
#include <dlfcn.h>
#include <functional>

namespace AMQP
{

template <typename Signature> class Function;

/// One entry point of a library opened by someone else, looked up by name when built.
template <typename Result, typename... Arguments> class Function<Result(Arguments...)>
{
    Result (*_function)(Arguments...) = nullptr;

public:
    /// A null handle searches the process's global symbol scope.
    Function(void *handle, const char *name)
        : _function(reinterpret_cast<Result (*)(Arguments...)>(::dlsym(handle ? handle : RTLD_DEFAULT, name)))
    {
    }

    bool valid() const { return _function != nullptr; }
    explicit operator bool() const { return valid(); }

    /// Throws std::bad_function_call when the entry point was not found.
    Result operator()(Arguments... arguments) const
    {
        if (_function == nullptr) throw std::bad_function_call();
        return _function(arguments...);
    }
};

} // namespace AMQP

#pragma once
#include <new>
#include <utility>

namespace AMQP
{

/// At most one T in storage of its own, so that a received message costs no heap allocation of its own.
template <typename T> class stack_ptr
{
    alignas(T) unsigned char _data[sizeof(T)];
    bool _constructed = false;

public:
    stack_ptr() = default;
    stack_ptr(const stack_ptr &) = delete;
    stack_ptr &operator=(const stack_ptr &) = delete;
    ~stack_ptr() { reset(); }

    template <typename... Args> void construct(Args &&...args)
    {
        reset();
        new (_data) T(std::forward<Args>(args)...);
        _constructed = true;
    }
    void reset()
    {
        if (!_constructed) return;
        _constructed = false;
        get()->~T();
    }
    explicit operator bool() const { return _constructed; }
    T *get() { return std::launder(reinterpret_cast<T *>(_data)); }
    T &operator*() { return *get(); }
    T *operator->() { return get(); }
};

} // namespace AMQP

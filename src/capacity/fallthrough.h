#pragma once
#include <atomic>

namespace Capacity
{

/**
 * One limit or duration of a capacity setting. A setting inside the delivery state
 * is reset on the main loop while SMTP workers read it, so the value is atomic: a
 * reader may see a mix of old and new fields, never a torn one. A negative value in
 * a stored setting means "not configured at this level"; in a limit 0 means none.
 */
template <typename T> class Fallthrough
{
public:
    Fallthrough() : _value(T()) {}
    explicit Fallthrough(T value) : _value(value) {}
    Fallthrough(const Fallthrough &other) : _value(other.value()) {}
    Fallthrough &operator=(const Fallthrough &other)
    {
        _value.store(other.value());
        return *this;
    }
    Fallthrough &operator=(T value)
    {
        _value.store(value);
        return *this;
    }
    virtual ~Fallthrough() = default;

    T value() const { return _value.load(); }
    operator T() const { return value(); }

    bool operator==(const Fallthrough &other) const { return value() == other.value(); }
    /// For doubles an unordered pair (a NaN) counts as different.
    bool operator!=(const Fallthrough &other) const { return !(value() == other.value()); }

private:
    std::atomic<T> _value;
};

/// Two limits that both hold: 0 (no limit) gives way, else the smaller; on equality a.
template <typename T> Fallthrough<T> merge(const Fallthrough<T> &a, const Fallthrough<T> &b)
{
    T first = a.value(), second = b.value();
    if (first == 0) return Fallthrough<T>(second);
    if (second == 0) return Fallthrough<T>(first);
    return Fallthrough<T>(second < first ? second : first);
}

} // namespace Capacity

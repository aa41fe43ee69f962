/*
 * Pairs a pointer with a length without copying, so the bytes must outlive each view of them; only
 * string() makes a copy.
 */
#pragma once
#include <cstddef>
#include <cstring>
#include <string>

namespace Norvander::Mime
{

/// A view of bytes somebody else owns; no terminating NUL is assumed.
class String
{
public:
    String() = default;
    String(const char *data, size_t size) : data(data), size(size) {}
    // strlen must not be given null, so a null text becomes an empty view.
    explicit String(const char *text) : data(text), size(text == nullptr ? 0 : strlen(text)) {}
    String(const String &) = default;
    String &operator=(const String &) = default;
    virtual ~String() = default;

    bool empty() const { return size == 0; }
    std::string string() const { return size == 0 ? std::string() : std::string(data, size); }
    bool operator==(const String &other) const
    {
        // The size test keeps null pointers away from memcmp, so empty views are equal wherever
        // they point.
        return size == other.size && (size == 0 || memcmp(data, other.data, size) == 0);
    }

    const char *data = nullptr;
    size_t size = 0;
};

} // namespace Norvander::Mime

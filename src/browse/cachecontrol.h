#pragma once
#include <cstdint>
#include <optional>

namespace Norvander::Browse
{

/// The directives of a Cache-Control value that downloads care about.
class CacheControl
{
public:
    explicit CacheControl(const char *text) : _text(text == nullptr ? "" : text) {}

    /// A directive without value, such as "private" or "no-store".
    bool has(const char *name) const;
    /// The value of "name=digits", when present.
    std::optional<uint32_t> value(const char *name) const;
    /// s-maxage when given and not 0, else max-age when given.
    std::optional<uint32_t> maxAge() const;

private:
    const char *_text;
};

} // namespace Norvander::Browse

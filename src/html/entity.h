#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace Norvander::Html::Dom
{

/// Named character references, as in feed texts; any thread.
class Entity
{
public:
    struct Reference
    {
        const char *name;
        const char *text;
    };

    /// Sorted by name in byte order, then one empty entry.
    static const Reference table[];
    static constexpr size_t size = 253;

    /// The UTF-8 text of a known name, or null.
    static const char *lookup(std::string_view name);

    /// Replaces every "&" + lower-case letters + ";": a known name by its text, an unknown one by the bare
    /// letters. Numeric references and names with capitals or digits stay; replacements are not scanned again.
    static std::string decode(std::string_view text);
};

} // namespace Norvander::Html::Dom

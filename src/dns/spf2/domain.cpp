#include "dns/spf2/domain.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace Norvander::Dns::Spf2::Domain
{

namespace
{

/// The length of the top label behind the dot at text[dot] (with the dot and a trailing dot), 0 when none is there.
size_t toplabel(const char *text, size_t dot)
{
    size_t end = dot + 1;
    bool named = false;
    for (; isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '-'; ++end)
        named = named || isdigit(static_cast<unsigned char>(text[end])) == 0;
    if (!named || text[dot + 1] == '-' || text[end - 1] == '-') return 0;
    return end - dot + (text[end] == '.' ? 1 : 0);
}

} // namespace

size_t End::size() const
{
    if (auto *label = std::get_if<TopLabel>(&value)) return label->length;
    if (auto *expand = std::get_if<Macro::Expand>(&value)) return expand->length;
    return 0;
}

Spec::Spec(const char *text)
{
    size_t size = strlen(text);
    size_t label = 0, top = 0;
    for (size_t index = size; index-- > 0 && label == 0;)
    {
        if (text[index] != '.') continue;
        label = toplabel(text, index);
        top = index;
    }
    const char *expand = nullptr;
    for (size_t index = size; index-- > 0 && expand == nullptr;)
    {
        if (text[index] != '%') continue;
        try
        {
            end.value.emplace<Macro::Expand>(text + index, false);
            expand = text + index;
        }
        catch (const std::runtime_error &)
        {
            // a "%" that begins no valid expand is no domain-end candidate
        }
    }
    if (label == 0 && expand == nullptr) throw std::runtime_error("no end-marker for domain");
    if (expand != nullptr && (label == 0 || expand >= text + top))
        end.start = expand;
    else
    {
        end.start = text + top;
        end.value.emplace<TopLabel>(label);
    }
    string = Macro::String(text, static_cast<size_t>(end.start - text));
}

} // namespace Norvander::Dns::Spf2::Domain

/*
 * Finds the shorthand name, in the property's own spelling, in front of the first dash of a
 * padding or margin longhand.
 */
#include "css/base.h"

#include <stdexcept>
#include <strings.h>

namespace Norvander::CSS
{

namespace
{

bool begins(std::string_view text, std::string_view prefix)
{
    // The size test comes first because a view need not end in NUL and strncasecmp could read on.
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

} // namespace

// The result views the caller's text: "padding-left" has its dash at 7 and gives the first seven
// characters.
std::string_view Base::of(std::string_view property) noexcept
{
    // most names begin with neither letter
    if (property.empty() || ((property[0] | 0x20) != 'p' && (property[0] | 0x20) != 'm')) return {};
    size_t dash = property.find('-');
    if (dash == std::string_view::npos || !(begins(property, "padding-") || begins(property, "margin-"))) return {};
    return property.substr(0, dash);
}

Base::Base(const std::string &property)
{
    size_t dash = property.find('-');
    if (dash == std::string::npos) throw std::runtime_error("this is not a partial element");
    if (!begins(property, "padding-") && !begins(property, "margin-"))
        throw std::runtime_error("not a padding or margin property");
    _name = property.substr(0, dash);
}

} // namespace Norvander::CSS

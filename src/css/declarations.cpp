#include "css/declarations.h"

#include "css/lowercase.h"
#include "css/tokens.h"

#include <algorithm>
#include <tuple>

namespace Norvander::CSS
{

namespace
{
// Plain byte order, in line: names are short, and a library call per comparison costs more than the comparison.
bool before(const std::string &a, const std::string &b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
}
} // namespace

Declarations::Declarations(const std::string &text)
{
    if (!text.empty()) append(text.data(), text.size());
}

Declarations::Entries::iterator Declarations::lowerBound(const std::string &name)
{
    return std::lower_bound(_entries.begin(), _entries.end(), name,
                            [](const Entry &entry, const std::string &key) { return before(entry.first, key); });
}

const Declaration *Declarations::find(const std::string &name) const
{
    auto entry = const_cast<Declarations *>(this)->lowerBound(name);
    return entry != _entries.end() && entry->first == name ? &entry->second : nullptr;
}

Block *Declarations::process(int token, const char *text, size_t length)
{
    if (_current != none && _entries[_current].second.process(token, text, length) != nullptr) return this;
    if (token == '}')
    {
        _current = none;
        return nullptr;
    }
    if (token != IDENT) return this;
    Lowercase name;
    name.assign(text, length);
    if (_entries.empty()) _entries.reserve(8);
    auto entry = lowerBound(name);
    if (entry != _entries.end() && entry->first == name)
        // an earlier declaration of the property goes, important or not
        entry->second = Declaration();
    else
        entry = _entries.emplace(entry, std::piecewise_construct, std::forward_as_tuple(std::move(name)),
                                 std::forward_as_tuple());
    _current = static_cast<size_t>(entry - _entries.begin());
    return this;
}

std::string Declarations::toString() const
{
    std::string out;
    for (const auto &[name, declaration] : _entries)
    {
        out += name;
        out += ':';
        out += declaration.toString();
        out += ';';
    }
    return out;
}

} // namespace Norvander::CSS

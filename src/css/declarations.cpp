/*
 * Builds the property map of a declaration list from tokens and prints it back. `_current` links
 * the calls of `process`: the open declaration is offered each token first, and what it refuses
 * can end the list or start the next entry. Copying and moving must therefore carry the parse
 * position along with the map.
 */
#include "css/declarations.h"

#include "css/lowercase.h"
#include "css/tokens.h"

namespace Norvander::CSS
{

Declarations::Declarations(const std::string &text)
{
    if (!text.empty()) append(text.data(), text.size());
}

Declarations::Declarations(const Declarations &other) : Block(other), _entries(other._entries)
{
    // The other's pointer leads into its own nodes, so the same key is looked up in the copy.
    if (other._current != nullptr) _current = &*_entries.find(other._current->first);
}

Declarations::Declarations(Declarations &&other) noexcept
    : Block(other), _entries(std::move(other._entries)), _current(other._current)
{
    other._current = nullptr;
}

Declarations &Declarations::operator=(const Declarations &other)
{
    if (this != &other) *this = Declarations(other);
    return *this;
}

Declarations &Declarations::operator=(Declarations &&other) noexcept
{
    _entries = std::move(other._entries);
    _current = other._current;
    other._current = nullptr;
    return *this;
}

const Declaration *Declarations::find(const std::string &name) const
{
    auto entry = _entries.find(name);
    return entry != _entries.end() ? &entry->second : nullptr;
}

Block *Declarations::process(int token, const char *text, size_t length)
{
    // After ";" the declaration is done but still current, and refuses the next token. It refuses
    // "}" at once, so the same token reaches the test below.
    if (_current != nullptr && _current->second.process(token, text, length) != nullptr) return this;
    if (token == '}')
    {
        _current = nullptr;
        return nullptr;
    }
    if (token != IDENT) return this;
    Lowercase name;
    name.assign(text, length);
    // One search serves as both lookup and insertion hint: the entry found is not below `name`, so
    // if `name` is not below it either, they are equal.
    auto entry = _entries.lower_bound(name);
    if (entry != _entries.end() && !_entries.key_comp()(name, entry->first))
        // an earlier declaration of the property goes, important or not
        entry->second = Declaration();
    else
        entry = _entries.emplace_hint(entry, std::piecewise_construct, std::forward_as_tuple(std::move(name)),
                                      std::forward_as_tuple());
    _current = &*entry;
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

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
    if (other._current != nullptr) _current = &*_entries.find(other._current->first);
}

// The map's nodes move with it, so the current entry stays where it was.
Declarations::Declarations(Declarations &&other) noexcept
    : Block(other), _entries(std::move(other._entries)), _current(other._current)
{
    other._current = nullptr;
}

Declarations &Declarations::operator=(Declarations &&other) noexcept
{
    _entries = std::move(other._entries);
    _current = other._current;
    other._current = nullptr;
    return *this;
}

Declarations &Declarations::operator=(const Declarations &other)
{
    if (this != &other)
    {
        Declarations copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Block *Declarations::process(int token, const char *text, size_t length)
{
    if (_current != nullptr && _current->second.process(token, text, length) != nullptr) return this;
    if (token == '}')
    {
        _current = nullptr;
        return nullptr;
    }
    if (token != IDENT) return this;
    Lowercase name;
    name.assign(text, length);
    // an earlier declaration of the property goes, important or not
    _entries.erase(name);
    _current = &*_entries.emplace(std::move(name), Declaration()).first;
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

#pragma once
#include "css/block.h"
#include "css/declaration.h"

#include <map>
#include <string>

namespace Norvander::CSS
{

/// A declaration list: a rule's body or a style attribute, one entry per property name (lower case).
class Declarations : public Block
{
public:
    using Entries = std::map<std::string, Declaration>;

    Declarations() = default;
    /// Parses a declaration list; an empty text starts no scanner.
    explicit Declarations(const std::string &text);
    Declarations(const Declarations &other);
    Declarations(Declarations &&other) noexcept;
    Declarations &operator=(const Declarations &other);
    Declarations &operator=(Declarations &&other) noexcept;

    /// Takes tokens until a "}" that no open declaration takes; a property named again replaces the earlier one.
    Block *process(int token, const char *text, size_t length) override;
    /// "name:value[!important];" for each entry in name order, without blanks.
    std::string toString() const override;

    Entries::const_iterator begin() const { return _entries.begin(); }
    Entries::const_iterator end() const { return _entries.end(); }
    bool empty() const { return _entries.empty(); }
    size_t size() const { return _entries.size(); }

private:
    Entries _entries;
    /// The entry that receives tokens; points into `_entries` (nodes stay put when the map moves).
    Entries::value_type *_current = nullptr;
};

} // namespace Norvander::CSS

#pragma once
#include "css/block.h"
#include "css/declaration.h"

#include <string>
#include <utility>
#include <vector>

namespace Norvander::CSS
{

/// A declaration list: a rule's body or a style attribute, one entry per property name (lower case).
class Declarations : public Block
{
public:
    using Entry = std::pair<std::string, Declaration>;
    /// Sorted by name in plain byte order. A flat map: lists are short, and one block for all
    /// entries costs far less than a node each.
    using Entries = std::vector<Entry>;

    Declarations() = default;
    /// Parses a declaration list; an empty text starts no scanner.
    explicit Declarations(const std::string &text);

    /// Takes tokens until a "}" that no open declaration takes; a property named again replaces the earlier one.
    Block *process(int token, const char *text, size_t length) override;
    /// "name:value[!important];" for each entry in name order, without blanks.
    std::string toString() const override;

    Entries::const_iterator begin() const { return _entries.begin(); }
    Entries::const_iterator end() const { return _entries.end(); }
    bool empty() const { return _entries.empty(); }
    size_t size() const { return _entries.size(); }
    /// The declaration of a property (name in lower case), or null.
    const Declaration *find(const std::string &name) const;

private:
    /// The first entry whose name is not below `name`.
    Entries::iterator lowerBound(const std::string &name);

    Entries _entries;
    /// Index of the entry that receives tokens, or `none`.
    static constexpr size_t none = static_cast<size_t>(-1);
    size_t _current = none;
};

} // namespace Norvander::CSS

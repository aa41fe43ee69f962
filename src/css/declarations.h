#pragma once
#include "css/block.h"
#include "css/declaration.h"
#include "css/recycler.h"

#include <map>
#include <string>
#include <string_view>

namespace Norvander::CSS
{

/// A declaration list: a rule's body or a style attribute, one entry per property name (lower case).
class Declarations : public Block
{
public:
    /// Plain byte order, compared in line: names are short, and a library call per comparison
    /// costs more than the comparison.
    class Order
    {
    public:
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const
        {
            size_t n = a.size() < b.size() ? a.size() : b.size();
            for (size_t i = 0; i < n; ++i)
                if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
            return a.size() < b.size();
        }
    };
    using Entries = std::map<std::string, Declaration, Order, Recycler<std::pair<const std::string, Declaration>>>;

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
    /// The declaration of a property (name in lower case), or null.
    const Declaration *find(const std::string &name) const;

private:
    Entries _entries;
    /// The entry that receives tokens, or null; points into `_entries`, whose nodes stay put when the map moves.
    Entries::value_type *_current = nullptr;
};

} // namespace Norvander::CSS

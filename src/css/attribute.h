#pragma once
#include "css/block.h"
#include "css/identifier.h"
#include "css/match.h"

#include <string>

namespace Norvander::CSS
{

/// An attribute selector, from "[" to "]": name, optional operator and value.
template <typename Node> class Attribute : public Block
{
public:
    /// 0 for none, '=' (61), INCLUDES ("~=") or DASHMATCH ("|=").
    class Operator : public Block
    {
    public:
        Block *process(int token, const char *text, size_t length) override;
        std::string toString() const override;

        int value = 0;
    };

    /// The value to compare with, as written (IDENT) or decoded (STRING).
    class Value : public Block
    {
    public:
        Block *process(int token, const char *text, size_t length) override;
        /// Double-quoted; bytes other than printable ASCII, the quote and the backslash as six-digit hex escapes.
        std::string toString() const override;

        std::string value;
    };

    /// Takes every token up to its "]".
    Block *process(int token, const char *text, size_t length) override;
    std::string toString() const override;

    /// Present with a non-empty value, and the value fits the operator.
    bool match(const Node &node, Match &context) const;

    Identifier name;
    Operator operation;
    Value value;
    bool done = false;
};

} // namespace Norvander::CSS

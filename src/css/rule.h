#pragma once
#include "css/block.h"
#include "css/declarations.h"
#include "css/selector.h"

#include <string>

namespace Norvander::CSS
{

/// One rule: its selector list up to "{", then its declarations up to "}".
template <typename Node> class Rule : public Block
{
public:
    Rule() = default;
    Rule(const Rule &) = delete;
    Rule &operator=(const Rule &) = delete;

    /// Null once the rule is closed, so the style sheet starts the next statement with the token.
    Block *process(int token, const char *text, size_t length) override;
    /// Selectors, "{", declarations, "}".
    std::string toString() const override;

    Selectors<Node> selectors;
    Declarations declarations;
    Block *current = &selectors;
};

} // namespace Norvander::CSS

#pragma once
#include "css/block.h"
#include "css/lowercase.h"

namespace Norvander::CSS
{

/// A state that collects identifiers, lower-cased (class and attribute names of selectors).
class Identifier : public Lowercase, public Block
{
public:
    using Lowercase::Lowercase;
    /// Scanning, as for every state (the string's own appends stay reachable through Lowercase).
    using Block::append;

    Block *process(int token, const char *text, size_t length) override;
    std::string toString() const override { return *this; }
};

} // namespace Norvander::CSS

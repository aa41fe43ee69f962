#pragma once
#include "css/block.h"

#include <string>

namespace Norvander::CSS
{

/// The value of one property: its token texts with comments dropped and white space runs as one blank.
class Declaration : public Block
{
public:
    Block *process(int token, const char *text, size_t length) override;
    /// The value, then "!important" when set.
    std::string toString() const override;

    std::string value;
    /// Ended by ";" or "}": takes no further tokens.
    bool done = false;
    bool important = false;
};

} // namespace Norvander::CSS

#pragma once
// Renders the token stream of a text for comparison: codes by name with their
// text in «», single characters quoted when printable and by value otherwise.
#include "css/block.h"

#include <string>

namespace Testing
{

/// A state that takes every token and writes it down.
class TokenRecorder : public Norvander::CSS::Block
{
public:
    Block *process(int token, const char *text, size_t length) override;
    std::string toString() const override { return tokens; }

    std::string tokens;
};

/// The tokens of `text`, scanned in one call.
std::string scan(const std::string &text);

} // namespace Testing

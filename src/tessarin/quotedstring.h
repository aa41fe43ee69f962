#pragma once
#include <string>
#include <string_view>

namespace Tessarin::Internal
{

/**
 * A text written as the inside of a C string literal, for the C text of a
 * template. Control bytes with a C escape, quotes and the backslash are
 * escaped; NUL is "\000", three octal digits, so a digit after it stays a
 * digit; a question mark after another is "\?", so a compiler that reads
 * trigraphs does not change the text. Every other byte is kept.
 */
class QuotedString : public std::string
{
public:
    explicit QuotedString(std::string_view text);
};

} // namespace Tessarin::Internal

/*
 * Splits text by finding in turn the next non-separator and the next separator, and appends the
 * tokens to the vector base.
 */
#include "foundation/toolbox/tokenize.h"

namespace Norvander::Toolbox
{

Tokenize::Tokenize(const std::string &text, const std::string &separators, bool trim)
{
    size_t start = text.find_first_not_of(separators);
    while (start != std::string::npos)
    {
        size_t end = text.find_first_of(separators, start);
        std::string token = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (trim)
        {
            // Only the blank is trimmed, not tabs: with "," as separator, " a b , " gives "a b"
            // and an empty token.
            size_t first = token.find_first_not_of(' ');
            if (first == std::string::npos)
                token.clear();
            else
                token = token.substr(first, token.find_last_not_of(' ') - first + 1);
        }
        push_back(std::move(token));
        if (end == std::string::npos) break;
        start = text.find_first_not_of(separators, end);
    }
}

} // namespace Norvander::Toolbox

#pragma once
#include <string>
#include <vector>

namespace Norvander::Toolbox
{

/**
 * The tokens of a text split at any of the separator characters. Runs of
 * separators count as one and separators at either end make no token; with trim
 * blanks around each token go, which is the only way an empty token arises.
 */
class Tokenize : public std::vector<std::string>
{
public:
    Tokenize(const std::string &text, const std::string &separators, bool trim = false);
    virtual ~Tokenize() = default;
};

} // namespace Norvander::Toolbox

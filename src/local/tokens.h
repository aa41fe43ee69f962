#pragma once
#include <map>
#include <string>

namespace Norvander::Sql
{
class Connection;
}

namespace Local
{

/// The bearer tokens of the REST interface (enabled rows of `rest_tokens`), token to user name.
class Tokens
{
public:
    /// A later row with the same token wins; any error while reading throws.
    explicit Tokens(Norvander::Sql::Connection *connection);
    Tokens(const Tokens &) = delete;
    Tokens &operator=(const Tokens &) = delete;
    virtual ~Tokens() = default;

    /// Tokens as stored: nothing is decoded or normalised.
    const std::map<std::string, std::string> &tokens() const { return _tokens; }

private:
    std::map<std::string, std::string> _tokens;
};

} // namespace Local

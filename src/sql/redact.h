#pragma once
#include <string>

namespace Norvander::Sql
{

/// The text with every occurrence of the password replaced, for error texts that a
/// client library may have built from the address.
inline std::string redact(std::string text, const std::string &password)
{
    if (password.empty()) return text;
    for (auto at = text.find(password); at != std::string::npos; at = text.find(password, at + 3))
        text.replace(at, password.size(), "***");
    return text;
}

} // namespace Norvander::Sql

#pragma once
// Form posts for the tests of the console's form parsers: the decoded variables of a
// post, and what a parser made of them or the kind and words of its refusal.
#include "httpd/variables.h"
#include "web/form/fields.h"

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace WebTest
{

/// Name and value pairs as the browser sends them, before URL encoding ("+" and "%" are decoded).
using Fields = std::vector<std::pair<const char *, const char *>>;

inline Norvander::Httpd::Variables form(const Fields &fields)
{
    Norvander::Httpd::Variables variables;
    for (const auto &[name, value] : fields)
        variables.add(name, std::strlen(name), value, std::strlen(value));
    return variables;
}

/// What `build` returns, or "runtime_error: ", "logic_error: " or "refused: " (a field the console answers 400 for)
/// and the message.
inline std::string outcome(const std::function<std::string()> &build)
{
    try
    {
        return build();
    }
    catch (const std::runtime_error &error)
    {
        return std::string("runtime_error: ") + error.what();
    }
    catch (const std::logic_error &error)
    {
        return std::string("logic_error: ") + error.what();
    }
    catch (const Web::Refused &refused)
    {
        return "refused: " + refused.text;
    }
}

/// The keyword and the JSON text that the console stores for a form, or the refusal.
template <typename Parsed, typename Keyword> std::string stored(const Fields &fields, Keyword keyword)
{
    auto variables = form(fields);
    return outcome(
        [&]
        {
            Parsed parsed(variables);
            return std::string((parsed.*keyword)()) + " " + parsed.value().str();
        });
}

} // namespace WebTest
